// The writer's side of the routine area (payload.h): the entries behind the
// script's body and the header fields that lead to them.

#include <zlib.h>
#include <utility>

#include "payload/writer.h"

// The script's name: the name, with the fields of an empty body stored plain.
static void AppendScriptName(const RoutineSource& entry, std::vector<uint8_t>* area) {
  uint8_t fields[ROUTINE_ENTRY_SIZE] = {};
  PutLe(fields, 2, entry.name.size());
  PutLe(fields + 2, 2, ENTRY_KIND_SCRIPT_NAME);
  PutLe(fields + 12, 4, KEY_MASK);
  PutLe(fields + 16, 2, PayloadChecksum(nullptr, 0));
  area->insert(area->end(), fields, fields + sizeof fields);
  area->insert(area->end(), entry.name.begin(), entry.name.end());
}

// Appends an entry; *bodyAt is where its stored body begins in the area.
static bool AppendRoutine(const RoutineSource& routine, bool scramble, std::vector<uint8_t>* area,
                          size_t* bodyAt) {
  if (routine.kind == ENTRY_KIND_SCRIPT_NAME) {
    AppendScriptName(routine, area);
    *bodyAt = area->size();
    return true;
  }
  std::span<const uint8_t> text = routine.text;
  uint32_t length = static_cast<uint32_t>(text.size());
  uint32_t key = scramble ? ScrambleKeyFor(text) : 0;
  std::vector<uint8_t> stored;
  if (key == 0) {
    stored.assign(text.begin(), text.end());
  } else {
    uLongf size = compressBound(text.size());
    stored.resize(size);
    if (compress2(stored.data(), &size, text.data(), text.size(), Z_BEST_COMPRESSION) != Z_OK)
      return false;
    stored.resize(size);
    ScramblePayload(key, stored.data(), static_cast<uint32_t>(stored.size()));
  }
  uint8_t entry[ROUTINE_ENTRY_SIZE] = {};
  PutLe(entry, 2, routine.name.size());
  PutLe(entry + 2, 2, routine.kind);
  PutLe(entry + 4, 4, stored.size());
  PutLe(entry + 8, 4, length);
  PutLe(entry + 12, 4, key ^ KEY_MASK);
  PutLe(entry + 16, 2, PayloadChecksum(text.data(), length));
  PutLe(entry + 20, 4, crc32(0, text.data(), length));
  area->insert(area->end(), entry, entry + sizeof entry);
  area->insert(area->end(), routine.name.begin(), routine.name.end());
  *bodyAt = area->size();
  area->insert(area->end(), stored.begin(), stored.end());
  return true;
}

// The CRC of the area without the stored bodies of its data files.
static uint32_t CrcBesideData(std::span<const uint8_t> area,
                              std::span<const std::pair<size_t, size_t>> dataBodies) {
  uint32_t crc = 0;
  size_t from = 0;
  for (auto [at, end] : dataBodies) {
    crc = static_cast<uint32_t>(crc32(crc, area.data() + from, static_cast<uInt>(at - from)));
    from = end;
  }
  return static_cast<uint32_t>(
      crc32(crc, area.data() + from, static_cast<uInt>(area.size() - from)));
}

bool PackRoutines(std::span<const uint8_t> script, std::span<const RoutineSource> routines,
                  bool scramble, PayloadHeader* header, std::vector<uint8_t>* area,
                  uint64_t checkedAheadMax) {
  area->clear();
  if (routines.empty())
    return true;
  std::vector<std::pair<size_t, size_t>> dataBodies;  // where each lies in the area
  uint64_t dataBytes = 0;
  for (const RoutineSource& routine : routines) {
    size_t bodyAt = 0;
    if (!AppendRoutine(routine, scramble, area, &bodyAt))
      return false;
    if (routine.kind == ENTRY_KIND_DATA) {
      dataBodies.emplace_back(bodyAt, area->size());
      dataBytes += area->size() - bodyAt;
    }
  }
  if (header->extensionTag != EXTENSION_TAG_2)
    header->extensionTag = EXTENSION_TAG_3;
  // Much data is checked when it is opened, so that it costs nothing at start.
  bool dataOnOpen = header->extensionTag == EXTENSION_TAG_3 && dataBytes > checkedAheadMax;
  if (dataOnOpen)
    header->flags |= PAYLOAD_FLAG_DATA_ON_OPEN;
  else
    dataBodies.clear();
  PutLe(header->unread40 + 0, 4, routines.size());
  PutLe(header->unread40 + 4, 4, area->size());
  PutLe(header->unread40 + 8, 4, CrcBesideData(*area, dataBodies));
  SealPayloadHeader(script, header);
  return true;
}
