// The writer's side of the container: what keldoran and the tests use to make
// the files that the reader reads.

#include <zlib.h>
#include <cstring>

#include "payload/payload.h"

void ScramblePayload(uint32_t key, uint8_t* bytes, uint32_t count) {
  uint8_t previous = CHAIN_START;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t r = count - 1 - i;
    uint8_t plain = bytes[i];
    bytes[i] = static_cast<uint8_t>(plain ^ previous ^ (r & 0xFF) ^ (key >> (8 * (r & 3))));
    previous = plain;
  }
}

uint32_t ScrambleKeyFor(std::span<const uint8_t> script) {
  uLong crc = crc32(0, script.data(), static_cast<uInt>(script.size()));
  uint32_t key = static_cast<uint32_t>(crc) ^ 0x5A17C3E1u ^ static_cast<uint32_t>(script.size());
  return key != 0 ? key : 1;
}

bool PackPayload(std::span<const uint8_t> script, uint32_t codeForm, uint32_t key,
                 PayloadHeader* header, std::vector<uint8_t>* body) {
  *header = PayloadHeader{};
  header->magic = PAYLOAD_MAGIC;
  header->unpackedLength = static_cast<uint32_t>(script.size());
  header->codeForm = codeForm;
  header->checksum = PayloadChecksum(script.data(), static_cast<uint32_t>(script.size()));
  header->extensionTag = EXTENSION_TAG;
  header->scriptCrc =
      static_cast<uint32_t>(crc32(0, script.data(), static_cast<uInt>(script.size())));
  header->noResultStatus = NO_RESULT_STATUS;
  header->keyWord = key ^ KEY_MASK;

  if (key == 0) {
    body->assign(script.begin(), script.end());
  } else {
    uLongf size = compressBound(script.size());
    body->resize(size);
    if (compress2(body->data(), &size, script.data(), script.size(), Z_BEST_COMPRESSION) != Z_OK)
      return false;
    body->resize(size);
    ScramblePayload(key, body->data(), static_cast<uint32_t>(body->size()));
  }
  header->storedLength = static_cast<uint32_t>(body->size());
  return true;
}

static size_t AppendHeaders(uint32_t payloadOffset, uint32_t payloadLength,
                            std::vector<uint8_t>* out) {
  size_t start = out->size();
  out->resize(start + WRITTEN_PAYLOAD_OFFSET, 0);
  uint8_t* mz = out->data() + start;
  mz[0] = 'M';
  mz[1] = 'Z';
  PutLe(mz + MZ_IDENTITY_TAG, 4, IDENTITY_TAG);
  PutLe(mz + MZ_IDENTITY, 4, ContainerIdentity());
  PutLe(mz + MZ_LFANEW_OFFSET, 4, WRITTEN_LFANEW);
  uint8_t* lx = mz + WRITTEN_LFANEW;
  lx[0] = 'L';
  lx[1] = 'X';
  PutLe(lx + LX_DEBUG_OFFSET, 4, payloadOffset);
  PutLe(lx + LX_DEBUG_LENGTH, 4, payloadLength);
  return start;
}

void AppendContainer(const PayloadHeader& header, std::span<const uint8_t> body,
                     std::vector<uint8_t>* out, std::span<const uint8_t> routines) {
  AppendHeaders(WRITTEN_PAYLOAD_OFFSET,
                static_cast<uint32_t>(PAYLOAD_HEADER_SIZE + body.size() + routines.size()), out);
  uint8_t raw[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(header, raw);
  out->insert(out->end(), raw, raw + PAYLOAD_HEADER_SIZE);
  out->insert(out->end(), body.begin(), body.end());
  out->insert(out->end(), routines.begin(), routines.end());
}

void AppendEmptyContainer(std::vector<uint8_t>* out) {
  AppendHeaders(0, 0, out);
}

// An ELF field in the image's own byte order.
static void PutElf(uint8_t* p, size_t size, uint64_t value, bool bigEndian) {
  for (size_t i = 0; i < size; ++i)
    p[bigEndian ? size - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

static void AlignTo4(std::vector<uint8_t>* out) {
  out->resize((out->size() + 3) & ~size_t{3}, 0);
}

bool PackIntoLauncher(std::span<const uint8_t> launcher, std::span<const uint8_t> container,
                      std::vector<uint8_t>* out, bool* inNote) {
  *inNote = false;
  if (launcher.empty() || container.size() > UINT32_MAX)
    return false;
  // The reader's own lookups, over the same bytes.
  FILE* memory = fmemopen(const_cast<uint8_t*>(launcher.data()), launcher.size(), "rb");
  if (memory == nullptr)
    return false;
  ContainerNote note;
  bool hasNote = FindContainerNote(memory, &note);
  uint64_t imageEnd = ContainerStart(memory);
  fclose(memory);
  // What follows the image is a container or a note of an earlier pack: it
  // goes, and the new one takes its place.
  bool appended = imageEnd != 0 && imageEnd + 2 <= launcher.size() && launcher[imageEnd] == 'M' &&
                  launcher[imageEnd + 1] == 'Z';
  if (hasNote && note.noteAt >= imageEnd)
    appended = true;
  if (!hasNote && !appended)
    return false;
  size_t keep = appended ? static_cast<size_t>(imageEnd) : launcher.size();
  out->assign(launcher.begin(), launcher.begin() + keep);
  if (!hasNote) {
    out->insert(out->end(), container.begin(), container.end());
    return true;
  }

  bool big = note.bigEndian;
  AlignTo4(out);
  uint64_t noteAt = out->size();
  uint8_t header[NOTE_DESC_OFFSET] = {};
  PutElf(header, 4, sizeof NOTE_OWNER, big);
  PutElf(header + 4, 4, container.size(), big);
  PutElf(header + 8, 4, NOTE_TYPE, big);
  memcpy(header + NOTE_HEADER_SIZE, NOTE_OWNER, sizeof NOTE_OWNER);
  out->insert(out->end(), header, header + sizeof header);
  out->insert(out->end(), container.begin(), container.end());
  AlignTo4(out);
  uint64_t sectionSize = out->size() - noteAt;

  // The section header lies in the table, inside the image that was kept.
  size_t fieldsEnd = note.wide ? 0x28 : 0x18;
  if (note.sectionHeaderAt + fieldsEnd > keep ||
      (!note.wide && (noteAt > UINT32_MAX || sectionSize > UINT32_MAX)))
    return false;
  uint8_t* section = out->data() + note.sectionHeaderAt;
  if (note.wide) {
    PutElf(section + 0x18, 8, noteAt, big);       // sh_offset
    PutElf(section + 0x20, 8, sectionSize, big);  // sh_size
  } else {
    PutElf(section + 0x10, 4, noteAt, big);
    PutElf(section + 0x14, 4, sectionSize, big);
  }
  *inNote = true;
  return true;
}
