// The script payload: where it lies in the executable, and how it is decoded.
//
// The container. On Linux it is appended to the launcher's ELF image and
// begins where that image ends (ContainerStart); a file that is not ELF is a
// container from its first byte. Offsets inside the container count from its
// first byte, the "M" of "MZ". All values are little-endian.
//
//   0               MZ header; the launcher reads its first 64 bytes
//                     0x00   2  "MZ"
//                     0x3C   4  e_lfanew, where the LX header begins
//   e_lfanew        LX header; the launcher reads its first 160 bytes
//                     0x00   2  "LX"
//                     0x98   4  debug-information offset: payloadOffset,
//                               0 when there is no payload
//                     0x9C   4  debug-information length: 52 + storedLength
//                               (written, never read)
//   payloadOffset   PayloadHeader, 52 bytes (below)
//   payloadOffset+52  the stored body, storedLength bytes
//
// e_lfanew and payloadOffset are signed 32-bit positions: 0x80000000 or more
// cannot be sought. Nothing after the body is read.
//
// The body is either the script itself (plain: keyWord == KEY_MASK) or a zlib
// stream of the script scrambled by DescramblePayload's chained XOR under the
// key keyWord ^ KEY_MASK (scrambled). The checksum covers the decoded script.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "keldoran_config.h"

constexpr uint32_t PAYLOAD_HEADER_SIZE = 52;
constexpr uint16_t PAYLOAD_MAGIC = 0x24C5;
constexpr uint32_t CODE_FORM_SOURCE = 2;
constexpr uint32_t INFLATE_SLACK = 100;

constexpr uint32_t MZ_HEADER_SIZE = 64;
constexpr uint32_t MZ_LFANEW_OFFSET = 0x3C;
constexpr uint32_t LX_HEADER_SIZE = 160;
constexpr uint32_t LX_DEBUG_OFFSET = 0x98;
constexpr uint32_t LX_DEBUG_LENGTH = 0x9C;

// The three fixed values that the launcher and the packaging tool share;
// set at build time (KELDORAN_KEY_MASK and friends in CMake).
constexpr uint32_t KEY_MASK = KELDORAN_KEY_MASK;
constexpr uint8_t CHAIN_START = KELDORAN_CHAIN_START;
constexpr uint16_t CHECKSUM_START = KELDORAN_CHECKSUM_START;

// The 52 header bytes are read straight into this record, so on this
// little-endian machine each field holds the file's little-endian value.
struct PayloadHeader {
  uint16_t magic;           //  0  PAYLOAD_MAGIC (bytes C5 24)
  uint16_t unused2;         //  2
  uint32_t storedLength;    //  4  body bytes after the header
  uint32_t unpackedLength;  //  8  script length; read for a scrambled body only
  uint32_t codeForm;        // 12  CODE_FORM_SOURCE, or any other: tokenised
  uint32_t unused16;        // 16
  uint16_t checksum;        // 20  PayloadChecksum of the decoded script
  uint16_t unused22;        // 22
  uint32_t keyWord;         // 24  KEY_MASK: plain; otherwise scrambled
  uint8_t unused28[24];     // 28
};
static_assert(sizeof(PayloadHeader) == PAYLOAD_HEADER_SIZE);
static_assert(offsetof(PayloadHeader, keyWord) == 24);
static_assert(std::endian::native == std::endian::little);

// Reads, decodes and verifies the payload of exePath. On return the header
// is filled and *script (heap storage, never released) holds *scriptLength
// bytes of verified script. Every failure ends the process.
void LoadPayload(PayloadHeader* header, uint8_t** script, uint32_t* scriptLength,
                 const char* exePath);

// Undoes the chained XOR in place. With r = count-1-i bytes after b[i]:
//   a = CHAIN_START;  a ^= (r mod 256) ^ key byte (r mod 4) ^ b[i];  b[i] = a
void DescramblePayload(uint32_t key, uint8_t* bytes, uint32_t count);

// CHECKSUM_START + sum of (d[i] + count-1-i), modulo 65536.
uint16_t PayloadChecksum(const uint8_t* bytes, uint32_t count);

// Where the container begins in an open file: the end of the ELF image,
// from the ELF header alone; 0 for a file that is not ELF.
uint64_t ContainerStart(FILE* file);
