#include "payload/payload.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each output byte is the XOR of every stored byte up to its own position,
// of the chain start byte and of one mask byte per position: a prefix XOR.
// The mask byte of position i depends only on r = count-1-i modulo 256, so
// it is read from a table laid out in i order, a block of positions at a
// time. Within a block the prefix XOR takes a few shifts; across blocks only
// the running byte, kept repeated in every lane ("carry"), is passed on, so
// the one step that waits for the previous block is a single XOR.
void DescramblePayload(uint32_t key, uint8_t* bytes, uint32_t count) {
  uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                         static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  // mask[j] is the mask of any position i with i = j (mod 256); sixteen more
  // entries let an unaligned block read run past 255.
  uint8_t mask[256 + 16];
  for (uint32_t j = 0; j < sizeof mask; ++j) {
    uint32_t r = (count - 1 - j) & 0xFF;
    mask[j] = static_cast<uint8_t>(r ^ keyBytes[r & 3]);
  }

  uint8_t a = CHAIN_START;
  uint32_t i = 0;
#if defined(__SSE2__)
  // Sixteen positions at a time (SSE2 is part of every x86-64).
  __m128i carry = _mm_set1_epi8(static_cast<char>(a));
  for (; count - i >= 16; i += 16) {
    __m128i block =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + (i & 0xFF))));
    block = _mm_xor_si128(block, _mm_slli_si128(block, 1));
    block = _mm_xor_si128(block, _mm_slli_si128(block, 2));
    block = _mm_xor_si128(block, _mm_slli_si128(block, 4));
    block = _mm_xor_si128(block, _mm_slli_si128(block, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_xor_si128(block, carry));
    // Byte 15, the XOR of the whole block, repeated into all sixteen lanes.
    __m128i last = _mm_unpackhi_epi8(block, block);
    last = _mm_shufflehi_epi16(last, 0xFF);
    last = _mm_shuffle_epi32(last, 0xFF);
    carry = _mm_xor_si128(carry, last);
  }
  a = static_cast<uint8_t>(_mm_cvtsi128_si32(carry));
#endif
  // Eight positions at a time: all of them where SSE2 is missing, at most
  // one step after the loop above.
  const uint64_t ONES = 0x0101010101010101ull;
  uint64_t carryWord = a * ONES;
  for (; count - i >= 8; i += 8) {
    uint64_t word, m;
    memcpy(&word, bytes + i, 8);
    memcpy(&m, mask + (i & 0xFF), 8);
    word ^= m;
    // Prefix XOR within the word (byte 0 is the lowest).
    word ^= word << 8;
    word ^= word << 16;
    word ^= word << 32;
    uint64_t out = word ^ carryWord;
    memcpy(bytes + i, &out, 8);
    carryWord ^= (word >> 56) * ONES;
  }
  a = static_cast<uint8_t>(carryWord);
  for (; i < count; ++i) {
    a ^= mask[i & 0xFF] ^ bytes[i];
    bytes[i] = a;
  }
}
