// Summing d[i] + (count-1-i) over all bytes is the sum of the bytes plus
// count(count-1)/2, so the loops add bytes alone; modulo 65536 throughout.
//
// Two forms of the byte sum: a portable loop, and sixteen bytes at a time
// with SSE2 (every x86-64 and most i686), which the compiler does not find
// by itself and which is what makes the checksum cost less than a copy of
// the script. PayloadChecksum uses the second where it exists.

#include "payload/payload.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static uint16_t Finish(uint64_t sum, uint32_t count) {
  uint64_t n = count;
  uint64_t ramp = n == 0 ? 0 : n * (n - 1) / 2;
  return static_cast<uint16_t>(CHECKSUM_START + sum + ramp);
}

static uint64_t SumBytes(const uint8_t* bytes, uint32_t count) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    sum += bytes[i];
  return sum;
}

uint16_t PayloadChecksumPortable(const uint8_t* bytes, uint32_t count) {
  return Finish(SumBytes(bytes, count), count);
}

uint16_t PayloadChecksum(const uint8_t* bytes, uint32_t count) {
#if defined(__SSE2__)
  // psadbw against zero adds each half's eight bytes into a 64-bit lane.
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  uint32_t i = 0;
  for (; count - i >= 16; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(block, zero));
  }
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
  return Finish(halves[0] + halves[1] + SumBytes(bytes + i, count - i), count);
#else
  return PayloadChecksumPortable(bytes, count);
#endif
}
