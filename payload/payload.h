// The script payload: the container format, and reading and verifying it.
// The writer's side is in writer.h.
//
// The container. On Linux it is the descriptor of the one note in the
// launcher's `.keldoran` section, or, in files packed before that section
// existed, appended to the ELF image where that image ends (FindContainer);
// a file that is not ELF is a container from its first byte. Offsets inside
// the container count from its first byte, the "M" of "MZ". Every value is
// little-endian, whatever the machine and whatever the byte order of the
// ELF image around it.
//
//   0               MZ header; the reader reads its first 64 bytes
//                     0x00   2  "MZ"
//                     0x34   4  identity tag  IDENTITY_TAG ("KDID"); the
//                                             launcher never reads it
//                     0x38   4  identity      ContainerIdentity(): which
//                                             fixed values the container's
//                                             launcher was built with;
//                                             checked by the packer only
//                     0x3C   4  e_lfanew, where the LX header begins
//   e_lfanew        LX header; the reader reads its first 160 bytes
//                     0x00   2  "LX"
//                     0x98   4  debug-information offset: payloadOffset,
//                               0 when there is no payload
//                     0x9C   4  debug-information length: 52 + storedLength
//                               (written, never read)
//   payloadOffset   payload header, 52 bytes:
//                     0   2  magic           PAYLOAD_MAGIC (bytes C5 24)
//                     2   2  (not read)
//                     4   4  storedLength    body bytes after the header
//                     8   4  unpackedLength  script length; read for a
//                                            scrambled body only
//                    12   4  codeForm        CODE_FORM_SOURCE: source text;
//                                            any other value: a tokenised
//                                            image (the tool writes
//                                            CODE_FORM_TOKENISED)
//                    16   4  flags           KDX3 only (not read under any
//                                            other tag): bit 0
//                                            PAYLOAD_FLAG_AS_FILE, how the
//                                            launcher hands the script to
//                                            Regina: 1
//                                            as the file of the
//                                            executable's own path (source
//                                            text only: set on an image it
//                                            is damage), 0 in storage, as
//                                            always; bit 1
//                                            PAYLOAD_FLAG_DATA_ON_OPEN:
//                                            data files are checked when
//                                            opened, not with the area
//                                            (set without a data file it
//                                            is damage). Any other bit
//                                            set is damage
//                    20   2  checksum        PayloadChecksum of the script;
//                                            KDX3: that sum plus the four
//                                            bytes of the tag, modulo
//                                            65536 (TagChecksum)
//                    22   2  (not read)
//                    24   4  keyWord         KEY_MASK: the body is plain;
//                                            otherwise scrambled under the
//                                            key keyWord ^ KEY_MASK
//                    28  24  the extension, read only when it is tagged:
//                          28  4  extensionTag    EXTENSION_TAG_3 ("KDX3",
//                                                 what the tool writes),
//                                                 EXTENSION_TAG_2 ("KDX2")
//                                                 or EXTENSION_TAG ("KDX1"),
//                                                 older files; any other
//                                                 value: no extension, the
//                                                 next 20 bytes not read
//                          32  4  scriptCrc       KDX3: zlib crc32 of the
//                                                 script, continued over
//                                                 bytes 0 to 31 and then 36
//                                                 to 51 of this header as
//                                                 they lie in the file (every
//                                                 header byte but its own);
//                                                 KDX2: of the script, then
//                                                 bytes 36 to 51; KDX1: of
//                                                 the script alone
//                          36  4  noResultStatus  the exit status when the
//                                                 script returns no result;
//                                                 KDX2 and KDX3: 0 to 255,
//                                                 or NO_RESULT_STATUS (any
//                                                 other value is damage);
//                                                 KDX1: any value, taken as
//                                                 it is
//                          40 12  EXTENSION_TAG: not read (written as zero);
//                                 EXTENSION_TAG_2 and EXTENSION_TAG_3: the
//                                 routine area (RoutineAreaOf), all zero for
//                                 none:
//                            40  4  routineCount   routines in the area
//                            44  4  routinesLength the area's bytes
//                            48  4  routinesCrc    zlib crc32 of the area
//                                                  as stored; under
//                                                  PAYLOAD_FLAG_DATA_ON_OPEN
//                                                  of every area byte but
//                                                  the data files' stored
//                                                  bodies
//   payloadOffset+52  the stored body, storedLength bytes
//   then              the routine area, routinesLength bytes: routineCount
//                     entries, each directly after the one before:
//                       0  2  nameLength      1 to ROUTINE_NAME_MAX (a
//                                             routine), 1 to DATA_NAME_MAX
//                                             (a data file)
//                       2  2  kind            what the entry is (any other
//                                             value is damage):
//                                             ROUTINE_KIND_ROUTINE (0), a
//                                             routine: everything below;
//                                             ENTRY_KIND_DATA (1), a data
//                                             file: everything below, its
//                                             body inflated only when the
//                                             script opens it;
//                                             ENTRY_KIND_SCRIPT_NAME (2),
//                                             the script's own file name,
//                                             under which a call finds the
//                                             script: no body, the fields
//                                             of an empty one stored plain
//                                             (lengths 0, keyWord KEY_MASK,
//                                             checksum PayloadChecksum of
//                                             nothing, crc 0); at most one
//                       4  4  storedLength    bytes of its stored body
//                       8  4  length          the routine's length
//                      12  4  keyWord         as the script's: KEY_MASK
//                                             plain, otherwise zlib stream
//                                             scrambled under keyWord ^
//                                             KEY_MASK
//                      16  2  checksum        PayloadChecksum of the routine
//                      18  2  (zero)
//                      20  4  crc             zlib crc32 of the routine
//                      24     name            nameLength bytes, no NUL: a
//                                             routine's file name as Regina
//                                             opens it, without a folder
//                                             (no "/"); a data file's path
//                                             relative to the script's
//                                             folder, its parts parted by
//                                             "/", none empty, "." or ".."
//                                             (DataNameIsSound); no two
//                                             entries of one kind alike
//                      24+nameLength          the stored body
//
// Routines are REXX source text, the external routines of the script: the
// launcher shows them to Regina as files of a folder that only the running
// process sees (platform.h, ServeRoutineFiles), and the script itself there
// under the name of an ENTRY_KIND_SCRIPT_NAME entry when it is source text
// (Regina runs an image only as the main program). They are read and verified
// whole before the script starts; anything in the area that does not hold,
// a cut area included, is FATAL_CORRUPT. The area CRC makes damage to a
// name or a length as visible as damage to a body, and under
// EXTENSION_TAG_2 and EXTENSION_TAG_3 the header fields that lead to the
// area are covered by scriptCrc. A file without routines has no area and
// zero in bytes 40..51.
//
// Data files are the files that the script reads, any bytes at all, stored
// as routines are. They are not read into memory or inflated before the
// script starts: the reader keeps where each body lies in the file, and
// ReadDataFile decodes one, checking its own checksum and CRC, when the
// script opens it (platform.h, ServeDataFiles). Their entries are verified
// with everything else before the script starts, and so are their bodies,
// through the area CRC, unless the header has PAYLOAD_FLAG_DATA_ON_OPEN:
// then the area CRC passes over the bodies, and each is checked only when
// it is opened, so that many megabytes of data cost nothing at start. The
// tool sets the flag when the stored bodies come to more than
// DATA_CHECKED_AHEAD_MAX (writer.h); damage to a body then ends the run
// with FATAL_CORRUPT when the script first opens it, before the script
// reads any of it.
//
// The writer puts the identity into every container, the empty one of a
// fresh launcher included, so that keldoran pack copies only a launcher
// built with its own KEY_MASK, CHAIN_START and CHECKSUM_START. It is a
// CRC-32 of a fixed prefix and the three values: it tells equal values from
// unequal ones and holds nothing that the launcher's code (and any plain
// payload's keyWord) does not already hold.
//
// e_lfanew and payloadOffset are signed 32-bit positions: 0x80000000 or more
// cannot be sought. Nothing after the body is read.
//
// The body is either the script itself (plain) or a zlib stream of the
// script scrambled by a chained XOR (DescramblePayload). The inflate buffer
// is unpackedLength + INFLATE_SLACK bytes, the sum taken modulo 2^32: the
// format has always allowed a script up to 100 bytes longer than the header
// says, and a 32-bit reader wraps, so unpackedLength 0xFFFFFF9C asks for no
// buffer at all (a failed allocation) and 0xFFFFFFFF for 99 bytes. The
// checksum covers the decoded script in both forms, and of the header only
// the tag, under KDX3.
//
// The checksum is a plain sum, blind to bytes that trade places, so the
// tool also stores a CRC-32 of the script in the extension. Under KDX1 it
// covered the script alone, so a damaged status went unseen; KDX2 carries
// it on over the extension's own fields behind it, those that later
// versions add to bytes 40 to 51 included, so one flipped bit there is
// damage too. KDX3 carries it over the whole header but the CRC itself, so
// the flags and the code form are under it as well. Files written before
// the extension, or by a writer that leaves those bytes zero, carry no tag
// and are checked by the checksum alone; so is a file whose KDX1 or KDX2
// tag was damaged or removed, since bytes 28 to 51 of an untagged header
// may hold anything. That once let one flipped bit of a KDX2 tag turn a
// file with routines into one without them, which ran until its first
// call and then took a routine of that name from the disk. KDX3 closes it:
// its checksum adds the tag's four bytes (282) to the script's sum, and
// every other tag, or none, asks for the script's sum alone; so a KDX3
// header whose tag is damaged into anything else fails its checksum, and
// a file whose routines were lost to damage never runs. Neither check
// keeps anyone from changing the script on purpose: both are sums that
// anyone can compute again. A script whose codeForm says image must begin
// as Regina's images begin (REGINA_IMAGE_MARK); anything else handed to
// Regina as an image runs nothing and says nothing, so the reader takes it
// for damage.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldoran_config.h"

struct ElfReader;  // elf.h

constexpr uint32_t PAYLOAD_HEADER_SIZE = 52;
constexpr uint16_t PAYLOAD_MAGIC = 0x24C5;
constexpr uint32_t CODE_FORM_SOURCE = 2;
constexpr uint32_t CODE_FORM_TOKENISED = 1;
constexpr uint32_t INFLATE_SLACK = 100;
constexpr uint32_t EXTENSION_TAG = 0x3158444B;     // "KDX1" in file order
constexpr uint32_t EXTENSION_TAG_2 = 0x3258444B;   // "KDX2" in file order
constexpr uint32_t EXTENSION_TAG_3 = 0x3358444B;   // "KDX3" in file order
constexpr uint32_t EXTENSION_CRC_FROM = 36;        // KDX2's CRC goes on from here...
constexpr uint32_t EXTENSION_CRC_TO = 52;          // ...to the header's end
constexpr uint32_t SCRIPT_CRC_AT = 32;             // KDX3's covers all header bytes but these 4
constexpr uint32_t PAYLOAD_FLAG_AS_FILE = 1;       // KDX3 flags: the script handed over as a file
constexpr uint32_t PAYLOAD_FLAG_DATA_ON_OPEN = 2;  // KDX3 flags: data bodies checked when opened
constexpr uint32_t NO_RESULT_STATUS = 1017;        // unless the extension says otherwise
constexpr uint32_t ROUTINE_ENTRY_SIZE = 24;        // an entry before its name
constexpr uint32_t ROUTINE_NAME_MAX = 255;
constexpr uint32_t DATA_NAME_MAX = 4095;
constexpr uint16_t ROUTINE_KIND_ROUTINE = 0;    // an entry's kind: a routine
constexpr uint16_t ENTRY_KIND_DATA = 1;         // a data file
constexpr uint16_t ENTRY_KIND_SCRIPT_NAME = 2;  // the script's own name
constexpr char REGINA_IMAGE_MARK[] = "Regina's Internal Format\r\n";

constexpr uint32_t MZ_HEADER_SIZE = 64;
constexpr uint32_t MZ_LFANEW_OFFSET = 0x3C;
constexpr uint32_t MZ_IDENTITY_TAG = 0x34;
constexpr uint32_t MZ_IDENTITY = 0x38;
constexpr uint32_t IDENTITY_TAG = 0x4449444B;   // "KDID" in file order
constexpr uint32_t IDENTITY_MARK = 0x4B454C44;  // folded into ContainerIdentity
constexpr uint32_t LX_HEADER_SIZE = 160;
constexpr uint32_t LX_DEBUG_OFFSET = 0x98;
constexpr uint32_t LX_DEBUG_LENGTH = 0x9C;

// The three fixed values that the launcher and the packaging tool share;
// set at build time (KELDORAN_KEY_MASK and friends in CMake).
constexpr uint32_t KEY_MASK = KELDORAN_KEY_MASK;
constexpr uint8_t CHAIN_START = KELDORAN_CHAIN_START;
constexpr uint16_t CHECKSUM_START = KELDORAN_CHECKSUM_START;

// Little-endian values of size bytes (1 to 8), as the format stores them.
constexpr uint64_t GetLe(const uint8_t* p, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;)
    value = value << 8 | p[i];
  return value;
}
constexpr void PutLe(uint8_t* p, size_t size, uint64_t value) {
  for (size_t i = 0; i < size; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The payload header, decoded. The bytes that the reader does not look at
// are kept as they were, so that the record says everything the file said.
struct PayloadHeader {
  uint16_t magic = 0;
  uint32_t storedLength = 0;
  uint32_t unpackedLength = 0;
  uint32_t codeForm = 0;
  uint32_t flags = 0;  // bytes 16..19 whatever the tag; meant as flags under KDX3 only
  uint16_t checksum = 0;
  uint32_t keyWord = 0;
  uint32_t extensionTag = 0;
  uint32_t scriptCrc = 0;
  uint32_t noResultStatus = 0;
  uint8_t unread2[2] = {}, unread22[2] = {}, unread40[12] = {};
};

// Whether the header carries the extension (scriptCrc, noResultStatus).
inline bool HasExtension(const PayloadHeader& header) {
  return header.extensionTag == EXTENSION_TAG || header.extensionTag == EXTENSION_TAG_2 ||
         header.extensionTag == EXTENSION_TAG_3;
}
// Whether it carries the extension of KDX2 and later: a CRC over header
// bytes too, a status of 0 to 255 or NO_RESULT_STATUS, the routine area.
inline bool HasSealedExtension(const PayloadHeader& header) {
  return header.extensionTag == EXTENSION_TAG_2 || header.extensionTag == EXTENSION_TAG_3;
}
// The flags as the reader takes them: bytes 16..19 under KDX3, 0 otherwise.
inline uint32_t PayloadFlagsOf(const PayloadHeader& header) {
  return header.extensionTag == EXTENSION_TAG_3 ? header.flags : 0;
}
void DecodePayloadHeader(const uint8_t bytes[PAYLOAD_HEADER_SIZE], PayloadHeader* header);
void EncodePayloadHeader(const PayloadHeader& header, uint8_t bytes[PAYLOAD_HEADER_SIZE]);

// Header bytes 40..51 under EXTENSION_TAG_2 and EXTENSION_TAG_3; all zero
// under any other tag.
struct RoutineArea {
  uint32_t count = 0;
  uint32_t length = 0;
  uint32_t crc = 0;
};
RoutineArea RoutineAreaOf(const PayloadHeader& header);
// The CRC-32 that scriptCrc must hold for this header and script, by the
// header's tag: over the script alone (KDX1); over the script and then
// header bytes EXTENSION_CRC_FROM to EXTENSION_CRC_TO (KDX2); over the
// script and then every header byte but those of scriptCrc (KDX3).
uint32_t ExtensionCrc(const PayloadHeader& header, std::span<const uint8_t> script);
// The checksum that the header must hold for this script, by its tag:
// PayloadChecksum, plus under KDX3 the sum of the tag's four bytes.
uint16_t TagChecksum(const PayloadHeader& header, std::span<const uint8_t> script);

// The codes of the reader's failures, with the text of each; the launcher
// ends with them (KELDORAN(code): text), and keldoran inspect shows them.
enum : int32_t {
  FATAL_ALLOCATE = 1003,
  FATAL_SEEK = 1004,
  FATAL_OPEN = 1005,
  FATAL_READ_OLD_HEADER = 1006,
  FATAL_READ_NEW_HEADER = 1007,
  FATAL_FIND_OLD_HEADER = 1008,
  FATAL_FIND_NEW_HEADER = 1009,
  FATAL_NO_CODE = 1010,
  FATAL_READ_CODE = 1011,
  FATAL_READ_PAYLOAD_HEADER = 1013,
  FATAL_FIND_PAYLOAD_HEADER = 1014,
  FATAL_CORRUPT = 1015,
  FATAL_DECOMPRESS = 1016,
};
#define MSG_ALLOCATE "Allocate(%lu) for rexx code failed (%s)"
#define MSG_SEEK_NEW_HEADER "Can't seek to NEW EXE header (offset 0x%04lX in %s)"
#define MSG_SEEK_CODE "Can't seek to start of rexx code (offset 0x%04lX in %s)"
#define MSG_OPEN "Can't open \"%s\""
#define MSG_READ_OLD_HEADER "Can't read OLD exe header (%s)"
#define MSG_READ_NEW_HEADER "Can't read NEW exe header (%s)"
#define MSG_FIND_OLD_HEADER "Can't find OLD exe header (%s)"
#define MSG_FIND_NEW_HEADER "Can't find new exe header (%s)"
#define MSG_NO_CODE "No rexx code (%s)"
// The two counts are unsigned 32-bit: %lu keeps a storedLength of 2^31 or
// more from printing as a negative number; below that it reads as %d would.
// The only message with its own line end.
#define MSG_READ_CODE "Read %lu/%lu bytes of rexx code at 0x%04lX (%s)\n"
#define MSG_READ_PAYLOAD_HEADER "Can't read C5$ header (%s)"
#define MSG_FIND_PAYLOAD_HEADER "Can't find C5$ header (%s)"
#define MSG_CORRUPT "Runtime Corruption Detected"
#define MSG_DECOMPRESS "Decompress of rexx code failed (CompressRc=%d)"

// Why a payload could not be read, with the values its message shows.
struct PayloadFailure {
  int32_t code = 0;        // 0: none; otherwise one of the codes above
  bool atPayload = false;  // FATAL_SEEK: the seek to the payload, not the LX header
  uint32_t offset = 0;     // FATAL_SEEK: the position; FATAL_READ_CODE: payloadOffset
  uint32_t size = 0;       // FATAL_ALLOCATE: bytes asked for; FATAL_READ_CODE: storedLength
  uint32_t got = 0;        // FATAL_READ_CODE: body bytes read
  int zlibRc = 0;          // FATAL_DECOMPRESS: what uncompress returned
};

// The message of a failure, as the launcher writes it after its prefix;
// path is the file's name as the message shows it.
std::string PayloadFailureMessage(const PayloadFailure& failure, const char* path);

// Writes a failure as the launcher reports it: "KELDORAN(code): ", the
// message and "\a\n". The launcher's FatalError and keldoran inspect both
// write through it; the message is streamed, never held whole.
void WriteFailureLineV(FILE* stream, int32_t code, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
void WriteFailureLine(FILE* stream, int32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

struct FreeBytes {
  void operator()(uint8_t* p) const { free(p); }
};
using ByteBuffer = std::unique_ptr<uint8_t, FreeBytes>;

// An entry of the area, verified: a routine, or the script's own name
// (kind ENTRY_KIND_SCRIPT_NAME, without text).
struct Routine {
  std::string name;
  uint16_t kind = ROUTINE_KIND_ROUTINE;
  uint32_t storedLength = 0;
  bool scrambled = false;
  uint16_t checksum = 0;
  uint32_t crc = 0;
  std::span<const uint8_t> text;  // in the Payload's routineBytes
};

// A data file of the area, its entry verified but its body not yet read:
// where that body lies in the file the payload was read from.
struct DataFile {
  std::string name;     // relative to the script's folder, "/" between parts
  uint64_t offset = 0;  // of the stored body, from the file's first byte
  uint32_t storedLength = 0;
  uint32_t length = 0;
  uint32_t keyWord = 0;  // as a routine's
  uint16_t checksum = 0;
  uint32_t crc = 0;
};

// Whether name may name a data file: 1 to DATA_NAME_MAX bytes, no NUL,
// relative, and no part of it empty, "." or "..".
bool DataNameIsSound(std::string_view name);

// Reads a data file's stored body from fd at its offset, decodes it and
// writes it to out (a file descriptor) in pieces, checking its checksum and
// CRC-32 on the way. False when anything fails; errno is EIO for a body
// that does not decode to what the entry says.
bool ReadDataFile(int fd, const DataFile& data, int out);

// Everything a read found: on success the verified script, otherwise the
// failure, with the fields that the walk had reached before it.
struct Payload {
  PayloadFailure failure;
  uint64_t containerStart = 0;  // file offset of "MZ"
  bool inNote = false;          // found through the .keldoran note, not at the image's end
  uint32_t lfanew = 0;
  uint32_t payloadOffset = 0;  // from the container's start
  PayloadHeader header;
  ByteBuffer script;  // the decoded script, scriptLength bytes (malloc'd)
  uint32_t scriptLength = 0;
  std::vector<Routine> routines;         // in the order of the area
  std::vector<ByteBuffer> routineBytes;  // what their texts lie in
  std::vector<DataFile> dataFiles;       // in the order of the area
};

// Reads the container of an open file from its start: finds it, walks the
// MZ and LX headers to the payload, reads the body in one piece, decodes and
// verifies it, then the routine area behind it. Never ends the process and
// never writes anything.
Payload ReadPayload(FILE* file);

// Reads the routine area that the header announces from where the body
// ended, piece by piece, and decodes and verifies every routine into
// payload->routines; a data file's body is passed through the area CRC
// (or, under PAYLOAD_FLAG_DATA_ON_OPEN, sought past) and only its place
// kept, in payload->dataFiles.
// False for an area that does not hold (FATAL_CORRUPT); a buffer that
// cannot be had sets *failure to FATAL_ALLOCATE.
bool ReadRoutines(FILE* file, Payload* payload, PayloadFailure* failure);

// The same walk up to the payload header alone, without reading or
// allocating for the body: header, containerStart, lfanew, payloadOffset.
Payload ReadPayloadHeaders(FILE* file);

// Undoes the chained XOR in place. With r = count-1-i bytes after b[i]:
//   a = CHAIN_START;  a ^= (r mod 256) ^ key byte (r mod 4) ^ b[i];  b[i] = a
void DescramblePayload(uint32_t key, uint8_t* bytes, uint32_t count);

// CHECKSUM_START + sum of (d[i] + count-1-i), modulo 65536.
uint16_t PayloadChecksum(const uint8_t* bytes, uint32_t count);

// The same two without the machine's vector instructions; the tests hold
// each pair to the same results.
void DescramblePayloadPortable(uint32_t key, uint8_t* bytes, uint32_t count);
uint16_t PayloadChecksumPortable(const uint8_t* bytes, uint32_t count);

// Where the walk starts: the end of the ELF image when "MZ" stands there;
// otherwise the .keldoran note's descriptor; otherwise the end of the image
// again, where the walk fails.
uint64_t FindContainer(const ElfReader& reader, bool* inNote);
