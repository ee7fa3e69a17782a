// The routine area behind the script's body: the fields that lead to it,
// and its reading, decoding and verifying.

#include <zlib.h>
#include <cstring>
#include <string_view>

#include "payload/payload.h"

RoutineArea RoutineAreaOf(const PayloadHeader& header) {
  RoutineArea area;
  if (!HasSealedExtension(header))
    return area;
  area.count = static_cast<uint32_t>(GetLe(header.unread40 + 0, 4));
  area.length = static_cast<uint32_t>(GetLe(header.unread40 + 4, 4));
  area.crc = static_cast<uint32_t>(GetLe(header.unread40 + 8, 4));
  return area;
}

// The bytes left in the file from where it stands; the position is kept.
static bool BytesLeft(FILE* file, uint64_t* left) {
  off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
    return false;
  off_t end = ftello(file);
  if (end < here || fseeko(file, here, SEEK_SET) != 0)
    return false;
  *left = static_cast<uint64_t>(end - here);
  return true;
}

// What a stored routine inflates to is at most this many times its length
// (deflate's own limit is about 1032), so a length beyond it is not
// believed.
constexpr uint64_t MAX_INFLATION = 1040;

// Decodes one entry's stored body, which lies in the area buffer and may be
// rewritten there. False for a body that does not decode to what the entry
// says.
static bool DecodeRoutine(uint8_t* stored, uint32_t keyWord, uint32_t length, Payload* payload,
                          Routine* routine, PayloadFailure* failure) {
  if (keyWord == KEY_MASK) {
    if (routine->storedLength != length)
      return false;
    routine->text = {stored, length};
  } else {
    if (length > static_cast<uint64_t>(routine->storedLength) * MAX_INFLATION + 64)
      return false;
    DescramblePayload(keyWord ^ KEY_MASK, stored, routine->storedLength);
    // One byte more than the routine, so that the end of the stream is
    // known to fit; malloc(0) would not count as a buffer.
    ByteBuffer text(static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1)));
    if (!text) {
      *failure = {.code = FATAL_ALLOCATE, .size = length + 1};
      return false;
    }
    uLongf inflated = static_cast<uLongf>(length) + 1;
    if (uncompress(text.get(), &inflated, stored, routine->storedLength) != Z_OK ||
        inflated != length)
      return false;
    routine->text = {text.get(), length};
    payload->routineBytes.push_back(std::move(text));
  }
  return PayloadChecksum(routine->text.data(), length) == routine->checksum &&
         crc32(0, routine->text.data(), length) == routine->crc;
}

// Whether the entry is of a kind the format knows, with the fields its kind
// asks for: the script's name has an empty body stored plain, and comes
// once.
static bool KnownKind(const Routine& entry, uint32_t length, uint32_t keyWord,
                      const Payload& payload) {
  if (entry.kind == ROUTINE_KIND_ROUTINE)
    return true;
  if (entry.kind != ENTRY_KIND_SCRIPT_NAME || entry.storedLength != 0 || length != 0 ||
      keyWord != KEY_MASK || entry.checksum != PayloadChecksum(nullptr, 0) || entry.crc != 0)
    return false;
  for (const Routine& before : payload.routines)
    if (before.kind == ENTRY_KIND_SCRIPT_NAME)
      return false;
  return true;
}

bool ReadRoutines(FILE* file, Payload* payload, PayloadFailure* failure) {
  RoutineArea area = RoutineAreaOf(payload->header);
  if (area.count == 0)
    return area.length == 0 && area.crc == 0;
  uint64_t left = 0;
  if (area.length < area.count * uint64_t{ROUTINE_ENTRY_SIZE + 1} || !BytesLeft(file, &left) ||
      left < area.length)
    return false;
  ByteBuffer bytes(static_cast<uint8_t*>(malloc(area.length)));
  if (!bytes) {
    *failure = {.code = FATAL_ALLOCATE, .size = area.length};
    return false;
  }
  if (fread(bytes.get(), 1, area.length, file) != area.length ||
      crc32(0, bytes.get(), area.length) != area.crc)
    return false;

  uint8_t* at = bytes.get();
  uint64_t rest = area.length;
  payload->routines.reserve(area.count);
  for (uint32_t i = 0; i < area.count; ++i) {
    if (rest < ROUTINE_ENTRY_SIZE)
      return false;
    Routine routine;
    uint32_t nameLength = static_cast<uint32_t>(GetLe(at, 2));
    routine.kind = static_cast<uint16_t>(GetLe(at + 2, 2));
    routine.storedLength = static_cast<uint32_t>(GetLe(at + 4, 4));
    uint32_t length = static_cast<uint32_t>(GetLe(at + 8, 4));
    uint32_t keyWord = static_cast<uint32_t>(GetLe(at + 12, 4));
    routine.scrambled = routine.kind == ROUTINE_KIND_ROUTINE && keyWord != KEY_MASK;
    routine.checksum = static_cast<uint16_t>(GetLe(at + 16, 2));
    routine.crc = static_cast<uint32_t>(GetLe(at + 20, 4));
    if (nameLength == 0 || nameLength > ROUTINE_NAME_MAX || GetLe(at + 18, 2) != 0 ||
        rest - ROUTINE_ENTRY_SIZE < uint64_t{nameLength} + routine.storedLength ||
        !KnownKind(routine, length, keyWord, *payload))
      return false;
    routine.name.assign(reinterpret_cast<const char*>(at + ROUTINE_ENTRY_SIZE), nameLength);
    if (routine.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        routine.name == "." || routine.name == "..")
      return false;
    for (const Routine& before : payload->routines)
      if (before.name == routine.name)
        return false;
    uint8_t* stored = at + ROUTINE_ENTRY_SIZE + nameLength;
    if (routine.kind == ROUTINE_KIND_ROUTINE &&
        !DecodeRoutine(stored, keyWord, length, payload, &routine, failure))
      return false;
    uint64_t entry = uint64_t{ROUTINE_ENTRY_SIZE} + nameLength + routine.storedLength;
    payload->routines.push_back(std::move(routine));
    at += entry;
    rest -= entry;
  }
  if (rest != 0)
    return false;
  payload->routineBytes.push_back(std::move(bytes));
  return true;
}
