// The 52 header bytes and the decoded record, field by field, so that the
// machine's own byte order plays no part.

#include <zlib.h>
#include <cstring>

#include "payload/payload.h"

// Converts the payload header between its little-endian bytes and a PayloadHeader, and computes
// the sums that cover the script together with parts of that header. Decoding and encoding must
// keep the same offsets and widths, and the unread fields pass through as raw bytes. ExtensionCrc
// encodes the header again to get the bytes it sums, so a change to the layout changes its result
// too.
void DecodePayloadHeader(const uint8_t bytes[PAYLOAD_HEADER_SIZE], PayloadHeader* h) {
  h->magic = static_cast<uint16_t>(GetLe(bytes + 0, 2));
  memcpy(h->unread2, bytes + 2, sizeof h->unread2);
  h->storedLength = static_cast<uint32_t>(GetLe(bytes + 4, 4));
  h->unpackedLength = static_cast<uint32_t>(GetLe(bytes + 8, 4));
  h->codeForm = static_cast<uint32_t>(GetLe(bytes + 12, 4));
  h->flags = static_cast<uint32_t>(GetLe(bytes + 16, 4));
  h->checksum = static_cast<uint16_t>(GetLe(bytes + 20, 2));
  memcpy(h->unread22, bytes + 22, sizeof h->unread22);
  h->keyWord = static_cast<uint32_t>(GetLe(bytes + 24, 4));
  h->extensionTag = static_cast<uint32_t>(GetLe(bytes + 28, 4));
  h->scriptCrc = static_cast<uint32_t>(GetLe(bytes + 32, 4));
  h->noResultStatus = static_cast<uint32_t>(GetLe(bytes + 36, 4));
  memcpy(h->unread40, bytes + 40, sizeof h->unread40);
}

void EncodePayloadHeader(const PayloadHeader& h, uint8_t bytes[PAYLOAD_HEADER_SIZE]) {
  PutLe(bytes + 0, 2, h.magic);
  memcpy(bytes + 2, h.unread2, sizeof h.unread2);
  PutLe(bytes + 4, 4, h.storedLength);
  PutLe(bytes + 8, 4, h.unpackedLength);
  PutLe(bytes + 12, 4, h.codeForm);
  PutLe(bytes + 16, 4, h.flags);
  PutLe(bytes + 20, 2, h.checksum);
  memcpy(bytes + 22, h.unread22, sizeof h.unread22);
  PutLe(bytes + 24, 4, h.keyWord);
  PutLe(bytes + 28, 4, h.extensionTag);
  PutLe(bytes + 32, 4, h.scriptCrc);
  PutLe(bytes + 36, 4, h.noResultStatus);
  memcpy(bytes + 40, h.unread40, sizeof h.unread40);
}

// Each crc32 call continues from the previous value, so the result is the CRC of the pieces joined
// together, and their order matters: the script, the header's start, then the extension range. The
// two conditions are tested independently; when neither holds, this is the plain CRC of the
// script.
uint32_t ExtensionCrc(const PayloadHeader& header, std::span<const uint8_t> script) {
  uLong crc = crc32(0, script.data(), static_cast<uInt>(script.size()));
  uint8_t bytes[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(header, bytes);
  if (header.extensionTag == EXTENSION_TAG_3)
    crc = crc32(crc, bytes, SCRIPT_CRC_AT);
  if (HasSealedExtension(header))
    crc = crc32(crc, bytes + EXTENSION_CRC_FROM, EXTENSION_CRC_TO - EXTENSION_CRC_FROM);
  return static_cast<uint32_t>(crc);
}

// For that one tag, its four bytes are added to the script's checksum. The sum is held in 32 bits
// and cut to 16 at the end, so 65530 plus tag bytes totalling 10 would give 4.
uint16_t TagChecksum(const PayloadHeader& header, std::span<const uint8_t> script) {
  uint32_t sum = PayloadChecksum(script.data(), static_cast<uint32_t>(script.size()));
  if (header.extensionTag == EXTENSION_TAG_3)
    for (int shift = 0; shift < 32; shift += 8)
      sum += (header.extensionTag >> shift) & 0xFF;
  return static_cast<uint16_t>(sum);
}
