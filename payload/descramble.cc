#include "payload/payload.h"

#include <cstring>

// Each output byte is the XOR of every stored byte up to its own position,
// of the chain start byte and of one mask byte per position: a prefix XOR.
// The mask byte of position i depends only on r = count-1-i modulo 256, so
// it is read from a table laid out in i order, eight positions at a time.
void DescramblePayload(uint32_t key, uint8_t* bytes, uint32_t count) {
  uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                         static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  // mask[j] is the mask of any position i with i = j (mod 256); eight more
  // entries let an unaligned 8-byte read run past 255.
  uint8_t mask[256 + 8];
  for (uint32_t j = 0; j < sizeof mask; ++j) {
    uint32_t r = (count - 1 - j) & 0xFF;
    mask[j] = static_cast<uint8_t>(r ^ keyBytes[r & 3]);
  }

  uint8_t a = CHAIN_START;
  uint32_t i = 0;
  for (; count - i >= 8; i += 8) {
    uint64_t word, m;
    memcpy(&word, bytes + i, 8);
    memcpy(&m, mask + (i & 0xFF), 8);
    word ^= m;
    // Prefix XOR within the word (byte 0 is the lowest), then carry in a.
    word ^= word << 8;
    word ^= word << 16;
    word ^= word << 32;
    word ^= a * 0x0101010101010101ull;
    memcpy(bytes + i, &word, 8);
    a = static_cast<uint8_t>(word >> 56);
  }
  for (; i < count; ++i) {
    a ^= mask[i & 0xFF] ^ bytes[i];
    bytes[i] = a;
  }
}
