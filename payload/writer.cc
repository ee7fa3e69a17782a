// The writer's side of the container: what keldoran and the tests use to make
// the files that the reader reads.

#include <zlib.h>
#include <algorithm>
#include <cstring>

#include "payload/writer.h"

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
                 uint32_t noResultStatus, PayloadHeader* header, std::vector<uint8_t>* body,
                 uint32_t flags) {
  *header = PayloadHeader{};
  header->magic = PAYLOAD_MAGIC;
  header->unpackedLength = static_cast<uint32_t>(script.size());
  header->codeForm = codeForm;
  header->flags = flags;
  header->extensionTag = EXTENSION_TAG_3;
  header->noResultStatus = noResultStatus;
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
  SealPayloadHeader(script, header);
  return true;
}

void SealPayloadHeader(std::span<const uint8_t> script, PayloadHeader* header) {
  header->checksum = TagChecksum(*header, script);
  header->scriptCrc = ExtensionCrc(*header, script);
}

static void AppendHeaders(uint32_t payloadOffset, uint32_t payloadLength,
                          std::vector<uint8_t>* out) {
  auto headers = WrittenHeaders(payloadOffset, payloadLength);
  out->insert(out->end(), headers.begin(), headers.end());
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

// Overwrites a note that is left behind with what a fresh launcher's note
// holds (its header and the empty container), the rest of it with zeros;
// so the launcher's own note stays as it was.
static void ClearOldNote(const ContainerNote& note, std::vector<uint8_t>* out) {
  std::vector<uint8_t> empty, fresh;
  AppendEmptyContainer(&empty);
  uint64_t freshAt = AppendContainerNote(empty, note.bigEndian, &fresh);
  uint64_t end = std::min<uint64_t>(note.descAt + note.descSize, out->size());
  for (uint64_t at = note.noteAt, i = freshAt; at < end; ++at, ++i)
    (*out)[at] = i < fresh.size() ? fresh[i] : 0;
}

bool PackIntoLauncher(std::span<const uint8_t> launcher, const LauncherLayout& layout,
                      std::span<const uint8_t> container, std::vector<uint8_t>* out, bool* inNote) {
  *inNote = false;
  if (launcher.empty() || container.size() > UINT32_MAX)
    return false;
  if (!layout.hasNote && !layout.appended)
    return false;
  // What follows the image is a container or a note of an earlier pack: it
  // goes, and the new one takes its place.
  size_t keep = layout.appended ? static_cast<size_t>(layout.imageEnd) : launcher.size();
  out->assign(launcher.begin(), launcher.begin() + keep);
  // A note inside the kept image is the launcher's own empty one, or, in a
  // packed file that strip has rewritten, an earlier script's: its section
  // is pointed elsewhere below, and no byte of what it held may stay.
  if (layout.hasNote && layout.note.noteAt < keep)
    ClearOldNote(layout.note, out);
  if (!layout.hasNote) {
    out->insert(out->end(), container.begin(), container.end());
    return true;
  }
  uint64_t noteAt = AppendContainerNote(container, layout.note.bigEndian, out);
  // The section header lies in the table, inside the image that was kept.
  if (!SetNoteSection(layout.note, noteAt, out->size() - noteAt, *out))
    return false;
  *inNote = true;
  return true;
}

bool PackIntoLauncher(std::span<const uint8_t> launcher, std::span<const uint8_t> container,
                      std::vector<uint8_t>* out, bool* inNote) {
  return PackIntoLauncher(launcher, ReadLauncherLayout(launcher), container, out, inNote);
}
