// ReadPayload: the walk from the container's MZ header to the stored body,
// then the decoding of that body into the verified script. Each check that
// fails returns its code with the values of its message; the caller decides
// what becomes of it.

#include <zlib.h>
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "payload/elf.h"
#include "payload/payload.h"

// Positions inside the container are signed 32-bit: 0x80000000 or more
// cannot be sought, whatever the container's own place in the file.
static bool SeekInContainer(FILE* file, uint64_t containerStart, uint32_t position) {
  if (position >= 0x80000000u || containerStart > static_cast<uint64_t>(INT64_MAX) - position)
    return false;
  return fseeko(file, static_cast<off_t>(containerStart + position), SEEK_SET) == 0;
}

// malloc, where a request for zero bytes counts as failed.
static ByteBuffer Allocate(uint32_t size) {
  return ByteBuffer(size == 0 ? nullptr : static_cast<uint8_t*>(malloc(size)));
}

// zlib inflates one byte of deflate data to at most 1032 (a 258-byte match
// in two one-bit codes); the wrapper and block headers add nothing.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

static Payload Failed(Payload payload, PayloadFailure failure) {
  payload.failure = failure;
  return payload;
}

Payload ReadPayloadHeaders(FILE* file) {
  Payload p;
  p.containerStart = FindContainer(ElfReaderOfFile(file), &p.inNote);
  uint8_t mz[MZ_HEADER_SIZE];
  if (p.containerStart > INT64_MAX ||
      fseeko(file, static_cast<off_t>(p.containerStart), SEEK_SET) != 0 ||
      fread(mz, 1, sizeof mz, file) != sizeof mz)
    return Failed(std::move(p), {.code = FATAL_READ_OLD_HEADER});
  if (mz[0] != 'M' || mz[1] != 'Z')
    return Failed(std::move(p), {.code = FATAL_FIND_OLD_HEADER});

  p.lfanew = static_cast<uint32_t>(GetLe(mz + MZ_LFANEW_OFFSET, 4));
  if (!SeekInContainer(file, p.containerStart, p.lfanew))
    return Failed(std::move(p), {.code = FATAL_SEEK, .offset = p.lfanew});
  uint8_t lx[LX_HEADER_SIZE];
  if (fread(lx, 1, sizeof lx, file) != sizeof lx)
    return Failed(std::move(p), {.code = FATAL_READ_NEW_HEADER});
  if (lx[0] != 'L' || lx[1] != 'X')
    return Failed(std::move(p), {.code = FATAL_FIND_NEW_HEADER});

  p.payloadOffset = static_cast<uint32_t>(GetLe(lx + LX_DEBUG_OFFSET, 4));
  if (p.payloadOffset == 0)
    return Failed(std::move(p), {.code = FATAL_NO_CODE});
  if (!SeekInContainer(file, p.containerStart, p.payloadOffset))
    return Failed(std::move(p), {.code = FATAL_SEEK, .atPayload = true, .offset = p.payloadOffset});

  uint8_t raw[PAYLOAD_HEADER_SIZE];
  if (fread(raw, 1, sizeof raw, file) != sizeof raw)
    return Failed(std::move(p), {.code = FATAL_READ_PAYLOAD_HEADER});
  DecodePayloadHeader(raw, &p.header);
  if (p.header.magic != PAYLOAD_MAGIC)
    return Failed(std::move(p), {.code = FATAL_FIND_PAYLOAD_HEADER});
  return p;
}

// The bytes left in the file from where it stands; the position stays.
static uint64_t BytesLeft(FILE* file) {
  off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
    return UINT64_MAX;
  off_t end = ftello(file);
  if (end < 0 || fseeko(file, here, SEEK_SET) != 0)
    return UINT64_MAX;
  return end > here ? static_cast<uint64_t>(end - here) : 0;
}

// Reads the stored body into *body; the first half of the read. A body
// longer than the rest of the file would be read short whatever the
// buffer: it fails as that short read without asking for the buffer, so
// that a hostile length costs nothing and ends the same on every machine.
static Payload ReadStoredBody(FILE* file, ByteBuffer* body) {
  Payload p = ReadPayloadHeaders(file);
  if (p.failure.code != 0)
    return p;
  uint32_t stored = p.header.storedLength;
  uint64_t left = BytesLeft(file);
  if (stored != 0 && stored > left)
    return Failed(std::move(p), {.code = FATAL_READ_CODE,
                                 .offset = p.payloadOffset,
                                 .size = stored,
                                 .got = static_cast<uint32_t>(left)});
  *body = Allocate(stored);
  if (!*body)
    return Failed(std::move(p), {.code = FATAL_ALLOCATE, .size = stored});
  // The body follows the header directly: no seek in between.
  size_t got = fread(body->get(), 1, stored, file);
  if (got != stored)
    return Failed(std::move(p), {.code = FATAL_READ_CODE,
                                 .offset = p.payloadOffset,
                                 .size = stored,
                                 .got = static_cast<uint32_t>(got)});
  return p;
}

// The checksum (by the tag); the CRC-32 when the header carries one;
// under KDX2 and KDX3 a no-result status that the tool can write; under
// KDX3 flags that it can write; and an image that begins as Regina's
// images do.
static bool ScriptIsSound(const PayloadHeader& header, const uint8_t* script, uint32_t length) {
  if (TagChecksum(header, {script, length}) != header.checksum)
    return false;
  if (HasExtension(header) && ExtensionCrc(header, {script, length}) != header.scriptCrc)
    return false;
  if (HasSealedExtension(header) && header.noResultStatus > 255 &&
      header.noResultStatus != NO_RESULT_STATUS)
    return false;
  uint32_t flags = PayloadFlagsOf(header);
  // Regina reads a file as source text only: an image is handed over in storage.
  if ((flags & ~(PAYLOAD_FLAG_AS_FILE | PAYLOAD_FLAG_DATA_ON_OPEN)) != 0 ||
      ((flags & PAYLOAD_FLAG_AS_FILE) != 0 && header.codeForm != CODE_FORM_SOURCE))
    return false;
  size_t markLength = sizeof REGINA_IMAGE_MARK - 1;
  if (header.codeForm != CODE_FORM_SOURCE &&
      (length < markLength || memcmp(script, REGINA_IMAGE_MARK, markLength) != 0))
    return false;
  return true;
}

Payload ReadPayload(FILE* file) {
  ByteBuffer body;
  Payload p = ReadStoredBody(file, &body);
  if (p.failure.code != 0)
    return p;

  const PayloadHeader& header = p.header;
  if (header.keyWord == KEY_MASK) {
    p.script = std::move(body);
    p.scriptLength = header.storedLength;
  } else {
    DescramblePayload(header.keyWord ^ KEY_MASK, body.get(), header.storedLength);

    uint32_t size = header.unpackedLength + INFLATE_SLACK;  // modulo 2^32
    // No stream of storedLength bytes fills more than the bound, so a
    // buffer cut to it inflates every stream exactly as the whole one would
    // (the same script, or the same CompressRc), and a hostile
    // unpackedLength asks for no more than the file can use.
    uint64_t bound = uint64_t{header.storedLength} * MAX_INFLATE_RATIO + 1;
    uint32_t room = size == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size, bound));
    ByteBuffer decoded = Allocate(room);
    if (!decoded)
      return Failed(std::move(p), {.code = FATAL_ALLOCATE, .size = size});
    uLongf inflated = room;
    int rc = uncompress(decoded.get(), &inflated, body.get(), header.storedLength);
    if (rc != Z_OK)
      return Failed(std::move(p), {.code = FATAL_DECOMPRESS, .zlibRc = rc});
    body.reset();
    p.script = std::move(decoded);
    p.scriptLength = static_cast<uint32_t>(inflated);
  }

  if (!ScriptIsSound(header, p.script.get(), p.scriptLength)) {
    p.script.reset();
    p.scriptLength = 0;
    return Failed(std::move(p), {.code = FATAL_CORRUPT});
  }
  PayloadFailure failure{.code = FATAL_CORRUPT};
  if (!ReadRoutines(file, &p, &failure)) {
    p.script.reset();
    p.scriptLength = 0;
    p.routines.clear();
    p.routineBytes.clear();
    p.dataFiles.clear();
    return Failed(std::move(p), failure);
  }
  return p;
}

__attribute__((format(printf, 1, 2))) static std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string PayloadFailureMessage(const PayloadFailure& f, const char* path) {
  switch (f.code) {
    case FATAL_ALLOCATE:
      return Format(MSG_ALLOCATE, static_cast<unsigned long>(f.size), path);
    case FATAL_SEEK:
      return Format(f.atPayload ? MSG_SEEK_CODE : MSG_SEEK_NEW_HEADER,
                    static_cast<unsigned long>(f.offset), path);
    case FATAL_OPEN:
      return Format(MSG_OPEN, path);
    case FATAL_READ_OLD_HEADER:
      return Format(MSG_READ_OLD_HEADER, path);
    case FATAL_READ_NEW_HEADER:
      return Format(MSG_READ_NEW_HEADER, path);
    case FATAL_FIND_OLD_HEADER:
      return Format(MSG_FIND_OLD_HEADER, path);
    case FATAL_FIND_NEW_HEADER:
      return Format(MSG_FIND_NEW_HEADER, path);
    case FATAL_NO_CODE:
      return Format(MSG_NO_CODE, path);
    case FATAL_READ_CODE:
      return Format(MSG_READ_CODE, static_cast<unsigned long>(f.got),
                    static_cast<unsigned long>(f.size), static_cast<unsigned long>(f.offset), path);
    case FATAL_READ_PAYLOAD_HEADER:
      return Format(MSG_READ_PAYLOAD_HEADER, path);
    case FATAL_FIND_PAYLOAD_HEADER:
      return Format(MSG_FIND_PAYLOAD_HEADER, path);
    case FATAL_CORRUPT:
      return MSG_CORRUPT;
    case FATAL_DECOMPRESS:
      return Format(MSG_DECOMPRESS, f.zlibRc);
    default:
      return "";
  }
}

void WriteFailureLineV(FILE* stream, int32_t code, const char* format, va_list arguments) {
  fprintf(stream, "KELDORAN(%d): ", code);
  vfprintf(stream, format, arguments);
  fputs("\a\n", stream);
}

void WriteFailureLine(FILE* stream, int32_t code, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  WriteFailureLineV(stream, code, format, arguments);
  va_end(arguments);
}
