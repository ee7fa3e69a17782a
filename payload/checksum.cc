#include "payload/payload.h"

// Summing d[i] + (count-1-i) over all bytes is the sum of the bytes plus
// count(count-1)/2, so the loop adds bytes alone; modulo 65536 throughout.
uint16_t PayloadChecksum(const uint8_t* bytes, uint32_t count) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    sum += bytes[i];
  uint64_t n = count;
  uint64_t ramp = n == 0 ? 0 : n * (n - 1) / 2;
  return static_cast<uint16_t>(CHECKSUM_START + sum + ramp);
}
