// The descrambler and the checksum on worked values, and the round trip
// with the writer's scrambler.

#include <gtest/gtest.h>

#include <numeric>

#include "payload/payload.h"
#include "tests/support/support.h"

namespace {

// The descrambler written out as one byte at a time, from its definition.
std::vector<uint8_t> DescrambleByDefinition(uint32_t key, std::vector<uint8_t> b) {
  uint8_t k[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
  uint8_t a = CHAIN_START;
  uint32_t n = static_cast<uint32_t>(b.size());
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = n - 1 - i;
    a = static_cast<uint8_t>(a ^ (r % 256) ^ k[r % 4] ^ b[i]);
    b[i] = a;
  }
  return b;
}

TEST(DescramblePayload, WorkedValues) {
  const uint32_t key = 0xA1B2C3D4;  // k0 = D4, k1 = C3, k2 = B2, k3 = A1
  std::vector<uint8_t> one = {0x5E};
  DescramblePayload(key, one.data(), 1);
  EXPECT_EQ(one[0], CHAIN_START ^ 0xD4 ^ 0x5E);

  std::vector<uint8_t> two = {0x11, 0x22};
  DescramblePayload(key, two.data(), 2);
  uint8_t first = CHAIN_START ^ 1 ^ 0xC3 ^ 0x11;
  EXPECT_EQ(two[0], first);
  EXPECT_EQ(two[1], first ^ 0xD4 ^ 0x22);

  // n = 300: the first byte mixes in 299 mod 256 = 43 and k3.
  std::vector<uint8_t> many(300, 0);
  DescramblePayload(key, many.data(), 300);
  EXPECT_EQ(many[0], CHAIN_START ^ 43 ^ 0xA1);
  EXPECT_EQ(many[299], DescrambleByDefinition(key, std::vector<uint8_t>(300, 0))[299]);

  std::vector<uint8_t> none;
  DescramblePayload(key, none.data(), 0);  // nothing to change, nothing read
}

TEST(DescramblePayload, MatchesItsDefinitionAtEveryLengthAndAlignment) {
  std::vector<uint8_t> data(1100);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 131 + 7);
  // Both forms: the one the reader uses and the portable one, which other
  // machines use and which finishes the other's last few bytes.
  for (auto descramble : {DescramblePayload, DescramblePayloadPortable}) {
    for (uint32_t key : {0x00000001u, 0xFFFFFFFFu, 0x9E3779B9u}) {
      for (size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 255, 256, 257, 263, 264, 520, 1100}) {
        std::vector<uint8_t> input(data.begin(), data.begin() + n);
        std::vector<uint8_t> fast = input;
        descramble(key, fast.data(), static_cast<uint32_t>(n));
        EXPECT_EQ(fast, DescrambleByDefinition(key, input)) << "key " << key << " n " << n;
      }
    }
  }
}

TEST(DescramblePayload, UndoesTheWritersScramble) {
  std::vector<uint8_t> stream(777);
  std::iota(stream.begin(), stream.end(), 3);
  for (uint32_t key : {1u, 0x80000000u, 0x12345678u}) {
    std::vector<uint8_t> stored = stream;
    ScramblePayload(key, stored.data(), static_cast<uint32_t>(stored.size()));
    EXPECT_NE(stored, stream);
    DescramblePayload(key, stored.data(), static_cast<uint32_t>(stored.size()));
    EXPECT_EQ(stored, stream) << "key " << key;
  }
}

TEST(PayloadChecksum, WorkedValues) {
  EXPECT_EQ(PayloadChecksum(nullptr, 0), CHECKSUM_START);
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  EXPECT_EQ(PayloadChecksum(abc, 3), static_cast<uint16_t>(CHECKSUM_START + 297));
  std::vector<uint8_t> zeros(65536, 0);
  EXPECT_EQ(PayloadChecksum(zeros.data(), 65536), static_cast<uint16_t>(CHECKSUM_START + 0x8000));
}

TEST(PayloadChecksum, MatchesItsDefinition) {
  std::vector<uint8_t> data(70001);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  for (size_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 4096, 70001}) {
    uint16_t s = CHECKSUM_START;
    for (size_t i = 0; i < n; ++i)
      s = static_cast<uint16_t>(s + data[i] + (n - 1 - i));
    EXPECT_EQ(PayloadChecksum(data.data(), static_cast<uint32_t>(n)), s) << n;
    EXPECT_EQ(PayloadChecksumPortable(data.data(), static_cast<uint32_t>(n)), s) << n;
  }
}

}  // namespace
