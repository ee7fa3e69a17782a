// A data file's body, read from the packed file when the script opens it:
// the reader has verified the whole area already, but the bytes are read
// again, so they are checked again on the way out.

#include <unistd.h>
#include <zlib.h>
#include <cerrno>

#include "payload/payload.h"

namespace {

// What has been written so far, and the sums that will be checked.
struct DataOut {
  int fd;
  uint64_t written = 0;
  uint32_t crc = 0;
  uint32_t byteSum = 0;
};

bool Put(DataOut* out, const uint8_t* bytes, size_t count) {
  out->crc = static_cast<uint32_t>(crc32(out->crc, bytes, static_cast<uInt>(count)));
  // The checksum of the piece less its start and its ramp is the sum of
  // its bytes (modulo 65536), with the checksum's fast loop.
  uint64_t n = count;
  out->byteSum += static_cast<uint16_t>(PayloadChecksum(bytes, static_cast<uint32_t>(count)) -
                                        CHECKSUM_START - (n == 0 ? 0 : n * (n - 1) / 2));
  out->written += count;
  while (count > 0) {
    ssize_t wrote = write(out->fd, bytes, count);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

bool ReadAt(int fd, uint8_t* to, size_t count, uint64_t offset) {
  while (count > 0) {
    ssize_t got = pread(fd, to, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      if (got == 0)
        errno = EIO;
      return false;
    }
    to += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Inflates the stream into out in pieces, so that only the stored body and
// one piece are held at a time.
bool Inflate(const uint8_t* stored, uint32_t storedLength, DataOut* out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return false;
  stream.next_in = const_cast<uint8_t*>(stored);
  stream.avail_in = storedLength;
  uint8_t piece[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = piece;
    stream.avail_out = sizeof piece;
    rc = inflate(&stream, Z_NO_FLUSH);
    size_t got = sizeof piece - stream.avail_out;
    if ((rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && got == 0) || !Put(out, piece, got)) {
      int saved = rc == Z_OK || rc == Z_STREAM_END ? errno : EIO;
      inflateEnd(&stream);
      errno = saved;
      return false;
    }
  }
  bool whole = stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole)
    errno = EIO;
  return whole;
}

}  // namespace

bool ReadDataFile(int fd, const DataFile& data, int outFd) {
  ByteBuffer stored(static_cast<uint8_t*>(malloc(static_cast<size_t>(data.storedLength) + 1)));
  if (!stored) {
    errno = ENOMEM;
    return false;
  }
  if (!ReadAt(fd, stored.get(), data.storedLength, data.offset))
    return false;
  DataOut out{.fd = outFd};
  if (data.keyWord == KEY_MASK) {
    if (!Put(&out, stored.get(), data.storedLength))
      return false;
  } else {
    DescramblePayload(data.keyWord ^ KEY_MASK, stored.get(), data.storedLength);
    if (!Inflate(stored.get(), data.storedLength, &out))
      return false;
  }
  // PayloadChecksum is CHECKSUM_START plus the bytes plus the sum of their
  // distances from the end, 0 to length - 1.
  uint64_t length = out.written;
  uint16_t checksum = static_cast<uint16_t>(CHECKSUM_START + out.byteSum +
                                            (length == 0 ? 0 : length * (length - 1) / 2));
  if (length != data.length || out.crc != data.crc || checksum != data.checksum) {
    errno = EIO;
    return false;
  }
  return true;
}
