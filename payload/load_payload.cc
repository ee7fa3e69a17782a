// LoadPayload: the walk from the container's MZ header to the stored body,
// then the decoding of that body into the verified script.
//
// The file and the buffers are held by owners that release them on
// unwinding only. The launcher ends through exit(), which does not unwind,
// so there nothing is released on a failure; a test that ends the process
// by throwing gets its file and memory back.

#include "payload/payload.h"

#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/launcher.h"
#include "platform/platform.h"

namespace {
struct CloseFile {
  void operator()(FILE* file) const { fclose(file); }
};
struct FreeMemory {
  void operator()(uint8_t* p) const { free(p); }
};
using File = std::unique_ptr<FILE, CloseFile>;
using Buffer = std::unique_ptr<uint8_t, FreeMemory>;
}  // namespace

static uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Positions inside the container are signed 32-bit: 0x80000000 or more
// cannot be sought, whatever the container's own place in the file.
static bool SeekInContainer(FILE* file, uint64_t containerStart, uint32_t position) {
  if (position >= 0x80000000u || containerStart > static_cast<uint64_t>(INT64_MAX) - position)
    return false;
  return fseeko(file, static_cast<off_t>(containerStart + position), SEEK_SET) == 0;
}

// malloc, where a request for zero bytes counts as failed.
static Buffer Allocate(uint32_t size) {
  return Buffer(size == 0 ? nullptr : static_cast<uint8_t*>(malloc(size)));
}

static Buffer ReadStoredBody(PayloadHeader* header, uint32_t* payloadOffset, const char* exePath) {
  File file(OpenExecutable(exePath));
  if (!file)
    FatalError(FATAL_OPEN, MSG_OPEN, exePath);

  uint64_t start = ContainerStart(file.get());
  uint8_t mz[MZ_HEADER_SIZE];
  if (start > INT64_MAX || fseeko(file.get(), static_cast<off_t>(start), SEEK_SET) != 0 ||
      fread(mz, 1, sizeof mz, file.get()) != sizeof mz)
    FatalError(FATAL_READ_OLD_HEADER, MSG_READ_OLD_HEADER, exePath);
  if (mz[0] != 'M' || mz[1] != 'Z')
    FatalError(FATAL_FIND_OLD_HEADER, MSG_FIND_OLD_HEADER, exePath);

  uint32_t lfanew = Le32(mz + MZ_LFANEW_OFFSET);
  if (!SeekInContainer(file.get(), start, lfanew))
    FatalError(FATAL_SEEK, MSG_SEEK_NEW_HEADER, static_cast<unsigned long>(lfanew), exePath);
  uint8_t lx[LX_HEADER_SIZE];
  if (fread(lx, 1, sizeof lx, file.get()) != sizeof lx)
    FatalError(FATAL_READ_NEW_HEADER, MSG_READ_NEW_HEADER, exePath);
  if (lx[0] != 'L' || lx[1] != 'X')
    FatalError(FATAL_FIND_NEW_HEADER, MSG_FIND_NEW_HEADER, exePath);

  *payloadOffset = Le32(lx + LX_DEBUG_OFFSET);
  if (*payloadOffset == 0)
    FatalError(FATAL_NO_CODE, MSG_NO_CODE, exePath);
  if (!SeekInContainer(file.get(), start, *payloadOffset))
    FatalError(FATAL_SEEK, MSG_SEEK_CODE, static_cast<unsigned long>(*payloadOffset), exePath);

  if (fread(header, 1, PAYLOAD_HEADER_SIZE, file.get()) != PAYLOAD_HEADER_SIZE)
    FatalError(FATAL_READ_PAYLOAD_HEADER, MSG_READ_PAYLOAD_HEADER, exePath);
  if (header->magic != PAYLOAD_MAGIC)
    FatalError(FATAL_FIND_PAYLOAD_HEADER, MSG_FIND_PAYLOAD_HEADER, exePath);

  Buffer body = Allocate(header->storedLength);
  if (!body)
    FatalError(FATAL_ALLOCATE, MSG_ALLOCATE, static_cast<unsigned long>(header->storedLength),
               exePath);
  // The body follows the header directly: no seek in between.
  size_t got = fread(body.get(), 1, header->storedLength, file.get());
  file.reset();  // closed whatever the read returned
  if (got != header->storedLength)
    FatalError(FATAL_READ_CODE, MSG_READ_CODE, static_cast<unsigned long>(got),
               static_cast<unsigned long>(header->storedLength),
               static_cast<unsigned long>(*payloadOffset), exePath);
  return body;
}

void LoadPayload(PayloadHeader* header, uint8_t** script, uint32_t* scriptLength,
                 const char* exePath) {
  uint32_t payloadOffset = 0;
  Buffer body = ReadStoredBody(header, &payloadOffset, exePath);

  Buffer decoded;
  uint32_t decodedLength = 0;
  if (header->keyWord == KEY_MASK) {
    decoded = std::move(body);
    decodedLength = header->storedLength;
  } else {
    DescramblePayload(header->keyWord ^ KEY_MASK, body.get(), header->storedLength);

    uint32_t size = header->unpackedLength + INFLATE_SLACK;  // modulo 2^32
    decoded = Allocate(size);
    if (!decoded)
      FatalError(FATAL_ALLOCATE, MSG_ALLOCATE, static_cast<unsigned long>(size), exePath);
    uLongf inflated = size;
    int rc = uncompress(decoded.get(), &inflated, body.get(), header->storedLength);
    if (rc != Z_OK)
      FatalError(FATAL_DECOMPRESS, MSG_DECOMPRESS, rc);
    body.reset();
    decodedLength = static_cast<uint32_t>(inflated);
  }

  if (PayloadChecksum(decoded.get(), decodedLength) != header->checksum)
    FatalError(FATAL_CORRUPT, MSG_CORRUPT);

  *scriptLength = decodedLength;
  *script = decoded.release();  // lives until the process ends
}
