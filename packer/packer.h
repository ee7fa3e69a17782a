// The writer's side of the payload: what the packaging tool and the tests
// use to make containers that the launcher reads. The launcher never links it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/payload.h"

// Where the writer puts things inside a container it builds.
constexpr uint32_t WRITTEN_LFANEW = MZ_HEADER_SIZE;
constexpr uint32_t WRITTEN_LX_HEADER_SIZE = 0xC4;  // a whole LX header, all but four fields zero
constexpr uint32_t WRITTEN_PAYLOAD_OFFSET = WRITTEN_LFANEW + WRITTEN_LX_HEADER_SIZE;

// The inverse of DescramblePayload: s[i] = p[i] ^ p[i-1] ^ (r mod 256) ^
// key byte (r mod 4), with r = count-1-i and p[-1] = CHAIN_START.
void ScramblePayload(uint32_t key, uint8_t* bytes, uint32_t count);

// A non-zero scramble key derived from the script's bytes, so that the same
// script always packs to the same bytes.
uint32_t ScrambleKeyFor(std::span<const uint8_t> script);

// Makes the header and stored body for a script. key 0 stores the body
// plain; any other key compresses (zlib, best level) and scrambles it.
// Unread header bytes are zero and unpackedLength is the script's length.
// Returns false when zlib fails.
bool PackPayload(std::span<const uint8_t> script, uint32_t codeForm, uint32_t key,
                 PayloadHeader* header, std::vector<uint8_t>* body);

// Appends a container holding the given header and body: MZ header, LX
// header with its debug-information offset and length, payload. Header and
// body are written as given, so tests can damage them first.
void AppendContainer(const PayloadHeader& header, std::span<const uint8_t> body,
                     std::vector<uint8_t>* out);

// Appends a container without a payload (debug-information offset 0): what
// the launcher carries before it is packed.
void AppendEmptyContainer(std::vector<uint8_t>* out);
