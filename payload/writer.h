// The writer's side of the container format (payload.h): what keldoran and
// the tests use to make the files that the reader reads. The launcher
// neither includes nor links it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/elf.h"
#include "payload/payload.h"

// Where the writer puts things inside a container it builds: the LX header
// right after the MZ header, a whole LX header (all but four fields zero),
// then the payload.
constexpr uint32_t WRITTEN_LFANEW = MZ_HEADER_SIZE;
constexpr uint32_t WRITTEN_LX_HEADER_SIZE = 0xC4;
constexpr uint32_t WRITTEN_PAYLOAD_OFFSET = WRITTEN_LFANEW + WRITTEN_LX_HEADER_SIZE;

// The identity of the fixed values this program was built with, as the
// writer stores it in every container's MZ header: the three values folded
// into one word with a fixed mark. It tells a build with other values
// apart; the values themselves are in the launcher's code anyway.
constexpr uint32_t ContainerIdentity() {
  return IDENTITY_MARK ^ KEY_MASK ^ (static_cast<uint32_t>(CHAIN_START) << 24) ^
         (static_cast<uint32_t>(CHECKSUM_START) << 8);
}

// The MZ and LX headers that begin every container the writer builds, with
// the LX header's debug-information offset and length. Worked out at
// compile time too: the launcher's empty container (payloadOffset 0) is
// made from it when the launcher is configured.
constexpr std::array<uint8_t, WRITTEN_PAYLOAD_OFFSET> WrittenHeaders(uint32_t payloadOffset,
                                                                     uint32_t payloadLength) {
  std::array<uint8_t, WRITTEN_PAYLOAD_OFFSET> headers{};
  uint8_t* mz = headers.data();
  mz[0] = 'M';
  mz[1] = 'Z';
  PutLe(mz + MZ_IDENTITY_TAG, 4, IDENTITY_TAG);
  PutLe(mz + MZ_IDENTITY, 4, ContainerIdentity());
  PutLe(mz + MZ_LFANEW_OFFSET, 4, WRITTEN_LFANEW);
  uint8_t* lx = mz + WRITTEN_LFANEW;
  lx[0] = 'L';
  lx[1] = 'X';
  PutLe(lx + LX_DEBUG_OFFSET, 4, payloadOffset);
  PutLe(lx + LX_DEBUG_LENGTH, 4, payloadLength);
  return headers;
}

// The inverse of DescramblePayload: s[i] = p[i] ^ p[i-1] ^ (r mod 256) ^
// key byte (r mod 4), with r = count-1-i and p[-1] = CHAIN_START.
void ScramblePayload(uint32_t key, uint8_t* bytes, uint32_t count);

// A non-zero scramble key derived from the script's bytes, so that the same
// script always packs to the same bytes.
uint32_t ScrambleKeyFor(std::span<const uint8_t> script);

// Makes the header and stored body for a script. key 0 stores the body
// plain; any other key compresses (zlib, best level) and scrambles it.
// unpackedLength is the script's length; the extension is tagged
// EXTENSION_TAG_3, with the flags (PAYLOAD_FLAG_AS_FILE or 0),
// noResultStatus (NO_RESULT_STATUS unless the script's author chose
// another), the checksum for that tag and the CRC-32 over the script and
// the header; the bytes nobody reads are zero. Returns false when zlib
// fails. A caller that changes the header afterwards seals it again with
// SealPayloadHeader.
bool PackPayload(std::span<const uint8_t> script, uint32_t codeForm, uint32_t key,
                 uint32_t noResultStatus, PayloadHeader* header, std::vector<uint8_t>* body,
                 uint32_t flags = 0);

// Sets the checksum and then scriptCrc, which covers it under KDX3, for the
// header as it stands and this script: the last change to a header.
void SealPayloadHeader(std::span<const uint8_t> script, PayloadHeader* header);

// An entry of the routine area to pack: a routine (the file name that
// Regina will open, and its text); of ENTRY_KIND_SCRIPT_NAME, the script's
// own file name, with no text; or, of ENTRY_KIND_DATA, a data file (its
// path relative to the script's folder, and its bytes).
struct RoutineSource {
  std::string name;
  std::span<const uint8_t> text;
  uint16_t kind = ROUTINE_KIND_ROUTINE;
};

// Data files whose stored bodies come to more than this are checked when
// the script opens them (PAYLOAD_FLAG_DATA_ON_OPEN), not before it starts.
// Checking costs about 1.3 ms a stored MiB (bench/ section 1c), and a
// packed hello starts in about 4.4: up to 128 KiB the check adds a few per
// cent to the start, which damage found before the script says anything is
// worth; more would cost more at every start than it is worth.
constexpr uint64_t DATA_CHECKED_AHEAD_MAX = uint64_t{128} << 10;

// Makes the routine area for these entries, in their order, each stored
// plain or, with scramble, compressed and scrambled under a key from its
// own bytes; tags the header EXTENSION_TAG_3 unless it has KDX2's tag, sets
// PAYLOAD_FLAG_DATA_ON_OPEN under KDX3 when the data files' stored bodies
// come to more than checkedAheadMax (the tool's is DATA_CHECKED_AHEAD_MAX;
// the fuzzer's seeds take less), writes the area's fields into it and seals
// it (SealPayloadHeader), so it is the last change to the header. Without
// routines nothing changes. False when zlib fails.
bool PackRoutines(std::span<const uint8_t> script, std::span<const RoutineSource> routines,
                  bool scramble, PayloadHeader* header, std::vector<uint8_t>* area,
                  uint64_t checkedAheadMax = DATA_CHECKED_AHEAD_MAX);

// Appends a container holding the given header, body and routine area: MZ
// header, LX header with its debug-information offset and length, payload.
// Everything is written as given, so tests can damage it first.
void AppendContainer(const PayloadHeader& header, std::span<const uint8_t> body,
                     std::vector<uint8_t>* out, std::span<const uint8_t> routines = {});

// Appends a container without a payload (debug-information offset 0): what
// the launcher carries before it is packed.
void AppendEmptyContainer(std::vector<uint8_t>* out);

// What the writer and the tool need to know of a launcher's bytes, from one
// reading of its ELF image.
struct LauncherLayout {
  bool isElf = false;
  ElfKind kind;                 // what it is built for, when it is ELF
  bool hasInterpreter = false;  // the shared launcher (PT_INTERP)
  uint64_t imageEnd = 0;        // ElfImageEnd
  bool hasNote = false;         // its .keldoran note, in note
  ContainerNote note;
  // Where the reader would find the container (FindContainer), 0 for none.
  uint64_t containerStart = 0;
  // What follows the image is a container or a note of an earlier pack:
  // the writer drops it.
  bool appended = false;
};
LauncherLayout ReadLauncherLayout(std::span<const uint8_t> launcher);

// Makes a packed file of a launcher and a container (AppendContainer's
// bytes). With a .keldoran note the launcher is copied, the note with the
// new container is appended at the end, 4-aligned, and only the section's
// sh_offset and sh_size are rewritten; a note that an earlier pack appended
// after the image is dropped first, and one that strip moved into the image
// is overwritten with what a fresh launcher's note holds (its header and
// the empty container, then zeros), so that no byte of an earlier script
// stays in the file. A launcher without the note but with a
// container after its image gets the new one there instead (*inNote
// false): such a file does not survive strip. False for a file that has
// neither.
bool PackIntoLauncher(std::span<const uint8_t> launcher, const LauncherLayout& layout,
                      std::span<const uint8_t> container, std::vector<uint8_t>* out, bool* inNote);
// The same, reading the layout itself.
bool PackIntoLauncher(std::span<const uint8_t> launcher, std::span<const uint8_t> container,
                      std::vector<uint8_t>* out, bool* inNote);

// What a file offered as a launcher is: a keldoran launcher (an ELF image
// followed by a container with this build's identity; *containerStart is
// where that container begins), one built with other fixed values, or not a
// launcher at all.
enum class LauncherKind { KELDORAN, NOT_A_LAUNCHER, OTHER_VALUES };
LauncherKind CheckLauncher(std::span<const uint8_t> file, const LauncherLayout& layout,
                           uint64_t* containerStart);
LauncherKind CheckLauncher(std::span<const uint8_t> file, uint64_t* containerStart);
