// Each output byte is the XOR of every stored byte up to its own position,
// of the chain start byte and of one mask byte per position: a prefix XOR.
// The mask byte of position i depends only on r = count-1-i modulo 256, so
// it is read from a table laid out in i order, a block of positions at a
// time. Within a block the prefix XOR takes a few shifts; across blocks only
// the running byte, kept repeated in every lane ("carry"), is passed on, so
// the one step that waits for the previous block is a single XOR.
//
// Two forms: eight positions at a time in a 64-bit word, which runs
// anywhere, and sixteen at a time with SSE2 (every x86-64 and most i686),
// which the compiler does not find by itself and which runs at more than
// twice the speed. DescramblePayload uses the second where it exists and
// hands the rest to the first.

#include <bit>
#include <cstring>

#include "payload/payload.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// mask[j] is the mask of any position i with i = j (mod 256); sixteen more
// entries let an unaligned block read run past 255.
struct MaskTable {
  uint8_t bytes[256 + 16];
};
}  // namespace

static MaskTable MakeMask(uint32_t key, uint32_t count) {
  MaskTable mask;
  for (uint32_t j = 0; j < sizeof mask.bytes; ++j) {
    uint32_t r = (count - 1 - j) & 0xFF;
    mask.bytes[j] = static_cast<uint8_t>(r ^ (key >> (8 * (r & 3))));
  }
  return mask;
}

// The word in memory order: byte 0 of the block is the lowest on any machine.
static uint64_t LoadLe64(const uint8_t* p) {
  uint64_t word;
  memcpy(&word, p, 8);
  return std::endian::native == std::endian::little ? word : __builtin_bswap64(word);
}
static void StoreLe64(uint8_t* p, uint64_t word) {
  if (std::endian::native != std::endian::little)
    word = __builtin_bswap64(word);
  memcpy(p, &word, 8);
}

// Positions i to count-1, with the running byte a that position i-1 left.
static void DescrambleFrom(const MaskTable& mask, uint8_t a, uint8_t* bytes, uint32_t i,
                           uint32_t count) {
  const uint64_t ONES = 0x0101010101010101ull;
  uint64_t carry = a * ONES;
  for (; count - i >= 8; i += 8) {
    uint64_t word = LoadLe64(bytes + i) ^ LoadLe64(mask.bytes + (i & 0xFF));
    word ^= word << 8;  // prefix XOR within the word
    word ^= word << 16;
    word ^= word << 32;
    StoreLe64(bytes + i, word ^ carry);
    carry ^= (word >> 56) * ONES;
  }
  a = static_cast<uint8_t>(carry);
  for (; i < count; ++i) {
    a ^= mask.bytes[i & 0xFF] ^ bytes[i];
    bytes[i] = a;
  }
}

void DescramblePayloadPortable(uint32_t key, uint8_t* bytes, uint32_t count) {
  DescrambleFrom(MakeMask(key, count), CHAIN_START, bytes, 0, count);
}

void DescramblePayload(uint32_t key, uint8_t* bytes, uint32_t count) {
#if defined(__SSE2__)
  MaskTable mask = MakeMask(key, count);
  __m128i carry = _mm_set1_epi8(static_cast<char>(CHAIN_START));
  uint32_t i = 0;
  for (; count - i >= 16; i += 16) {
    __m128i block =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.bytes + (i & 0xFF))));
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
  DescrambleFrom(mask, static_cast<uint8_t>(_mm_cvtsi128_si32(carry)), bytes, i, count);
#else
  DescramblePayloadPortable(key, bytes, count);
#endif
}
