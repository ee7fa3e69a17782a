#include "payload/payload.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Summing d[i] + (count-1-i) over all bytes is the sum of the bytes plus
// count(count-1)/2, so the loop adds bytes alone; modulo 65536 throughout.
uint16_t PayloadChecksum(const uint8_t* bytes, uint32_t count) {
  uint64_t sum = 0;
  uint32_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: psadbw against zero adds each half's eight
  // bytes into a 64-bit lane (SSE2 is part of every x86-64).
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (; count - i >= 16; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(block, zero));
  }
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  for (; i < count; ++i)
    sum += bytes[i];
  uint64_t n = count;
  uint64_t ramp = n == 0 ? 0 : n * (n - 1) / 2;
  return static_cast<uint16_t>(CHECKSUM_START + sum + ramp);
}
