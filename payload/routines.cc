// The routine area behind the script's body: the fields that lead to it,
// and its reading, decoding and verifying.

#include <zlib.h>
#include <algorithm>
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

// Decodes one routine's stored body, which may be rewritten in place.
// False for a body that does not decode to what the entry says.
static bool DecodeRoutine(ByteBuffer stored, uint32_t keyWord, uint32_t length, Payload* payload,
                          Routine* routine, PayloadFailure* failure) {
  if (keyWord == KEY_MASK) {
    if (routine->storedLength != length)
      return false;
    routine->text = {stored.get(), length};
    payload->routineBytes.push_back(std::move(stored));
  } else {
    if (length > static_cast<uint64_t>(routine->storedLength) * MAX_INFLATION + 64)
      return false;
    DescramblePayload(keyWord ^ KEY_MASK, stored.get(), routine->storedLength);
    // One byte more than the routine, so that the end of the stream is
    // known to fit; malloc(0) would not count as a buffer.
    ByteBuffer text(static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1)));
    if (!text) {
      *failure = {.code = FATAL_ALLOCATE, .size = length + 1};
      return false;
    }
    uLongf inflated = static_cast<uLongf>(length) + 1;
    if (uncompress(text.get(), &inflated, stored.get(), routine->storedLength) != Z_OK ||
        inflated != length)
      return false;
    routine->text = {text.get(), length};
    payload->routineBytes.push_back(std::move(text));
  }
  return PayloadChecksum(routine->text.data(), length) == routine->checksum &&
         crc32(0, routine->text.data(), length) == routine->crc;
}

// Whether an entry of the script's name has the fields its kind asks for:
// an empty body stored plain, and only one such entry.
static bool SoundScriptName(const Routine& entry, uint32_t length, uint32_t keyWord,
                            const Payload& payload) {
  if (entry.storedLength != 0 || length != 0 || keyWord != KEY_MASK ||
      entry.checksum != PayloadChecksum(nullptr, 0) || entry.crc != 0)
    return false;
  for (const Routine& before : payload.routines)
    if (before.kind == ENTRY_KIND_SCRIPT_NAME)
      return false;
  return true;
}

bool DataNameIsSound(std::string_view name) {
  if (name.empty() || name.size() > DATA_NAME_MAX || name.find('\0') != std::string_view::npos ||
      name.front() == '/')
    return false;
  for (size_t from = 0; from <= name.size();) {
    size_t slash = std::min(name.find('/', from), name.size());
    std::string_view part = name.substr(from, slash - from);
    if (part.empty() || part == "." || part == "..")
      return false;
    from = slash + 1;
  }
  return true;
}

namespace {

// The area as it is read: bytes taken in order, every one through the CRC.
struct AreaReader {
  FILE* file;
  uint64_t left;  // of the area
  uint32_t crc = 0;
};

bool Take(AreaReader* reader, uint8_t* to, uint64_t count) {
  if (count > reader->left || fread(to, 1, count, reader->file) != count)
    return false;
  reader->crc = static_cast<uint32_t>(crc32(reader->crc, to, static_cast<uInt>(count)));
  reader->left -= count;
  return true;
}

// Passes over count bytes, outside the CRC.
bool Skip(AreaReader* reader, uint64_t count) {
  if (count > reader->left || fseeko(reader->file, static_cast<off_t>(count), SEEK_CUR) != 0)
    return false;
  reader->left -= count;
  return true;
}

// Takes count bytes through the CRC without keeping them. A small piece:
// each new page of stack costs a fault, and at start every page is new.
bool Pass(AreaReader* reader, uint64_t count) {
  uint8_t chunk[8192];
  while (count > 0) {
    uint64_t piece = std::min<uint64_t>(count, sizeof chunk);
    if (!Take(reader, chunk, piece))
      return false;
    count -= piece;
  }
  return true;
}

}  // namespace

// Whether no two names are alike: sorted, so that an area of many entries
// costs n log n and not a comparison of every pair.
static bool NamesDiffer(std::vector<std::string_view> names) {
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

bool ReadRoutines(FILE* file, Payload* payload, PayloadFailure* failure) {
  RoutineArea area = RoutineAreaOf(payload->header);
  bool dataOnOpen = (PayloadFlagsOf(payload->header) & PAYLOAD_FLAG_DATA_ON_OPEN) != 0;
  if (area.count == 0)
    return area.length == 0 && area.crc == 0 && !dataOnOpen;
  uint64_t left = 0;
  if (area.length < area.count * uint64_t{ROUTINE_ENTRY_SIZE + 1} || !BytesLeft(file, &left) ||
      left < area.length)
    return false;

  AreaReader reader{.file = file, .left = area.length};
  payload->routines.reserve(area.count);
  for (uint32_t i = 0; i < area.count; ++i) {
    uint8_t at[ROUTINE_ENTRY_SIZE];
    if (!Take(&reader, at, ROUTINE_ENTRY_SIZE))
      return false;
    uint32_t nameLength = static_cast<uint32_t>(GetLe(at, 2));
    uint16_t kind = static_cast<uint16_t>(GetLe(at + 2, 2));
    uint32_t storedLength = static_cast<uint32_t>(GetLe(at + 4, 4));
    uint32_t length = static_cast<uint32_t>(GetLe(at + 8, 4));
    uint32_t keyWord = static_cast<uint32_t>(GetLe(at + 12, 4));
    uint16_t checksum = static_cast<uint16_t>(GetLe(at + 16, 2));
    uint32_t crc = static_cast<uint32_t>(GetLe(at + 20, 4));
    uint32_t nameMax = kind == ENTRY_KIND_DATA ? DATA_NAME_MAX : ROUTINE_NAME_MAX;
    if ((kind != ROUTINE_KIND_ROUTINE && kind != ENTRY_KIND_DATA &&
         kind != ENTRY_KIND_SCRIPT_NAME) ||
        nameLength == 0 || nameLength > nameMax || GetLe(at + 18, 2) != 0 ||
        reader.left < uint64_t{nameLength} + storedLength)
      return false;
    std::string name(nameLength, '\0');
    if (!Take(&reader, reinterpret_cast<uint8_t*>(name.data()), nameLength))
      return false;

    if (kind == ENTRY_KIND_DATA) {
      if (!DataNameIsSound(name))
        return false;
      off_t offset = ftello(file);
      if (offset < 0 || !(dataOnOpen ? Skip(&reader, storedLength) : Pass(&reader, storedLength)))
        return false;
      // A plain body is the file itself; a compressed one is bounded as a
      // routine's is.
      if (keyWord == KEY_MASK ? storedLength != length
                              : length > uint64_t{storedLength} * MAX_INFLATION + 64)
        return false;
      payload->dataFiles.push_back({.name = std::move(name),
                                    .offset = static_cast<uint64_t>(offset),
                                    .storedLength = storedLength,
                                    .length = length,
                                    .keyWord = keyWord,
                                    .checksum = checksum,
                                    .crc = crc});
      continue;
    }

    Routine routine;
    routine.name = std::move(name);
    routine.kind = kind;
    routine.storedLength = storedLength;
    routine.scrambled = kind == ROUTINE_KIND_ROUTINE && keyWord != KEY_MASK;
    routine.checksum = checksum;
    routine.crc = crc;
    if (kind == ENTRY_KIND_SCRIPT_NAME && !SoundScriptName(routine, length, keyWord, *payload))
      return false;
    if (routine.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        routine.name == "." || routine.name == "..")
      return false;
    // One byte more, so that an empty body is a buffer too.
    ByteBuffer stored(static_cast<uint8_t*>(malloc(static_cast<size_t>(storedLength) + 1)));
    if (!stored) {
      *failure = {.code = FATAL_ALLOCATE, .size = storedLength + 1};
      return false;
    }
    if (!Take(&reader, stored.get(), storedLength) ||
        (kind == ROUTINE_KIND_ROUTINE &&
         !DecodeRoutine(std::move(stored), keyWord, length, payload, &routine, failure)))
      return false;
    payload->routines.push_back(std::move(routine));
  }
  if (reader.left != 0 || reader.crc != area.crc || (dataOnOpen && payload->dataFiles.empty()))
    return false;
  std::vector<std::string_view> routineNames, dataNames;
  for (const Routine& routine : payload->routines)
    routineNames.push_back(routine.name);
  for (const DataFile& data : payload->dataFiles)
    dataNames.push_back(data.name);
  return NamesDiffer(std::move(routineNames)) && NamesDiffer(std::move(dataNames));
}
