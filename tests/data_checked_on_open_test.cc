// Much data is checked when the script opens it, not before it starts:
// above DATA_CHECKED_AHEAD_MAX stored bytes the tool sets
// PAYLOAD_FLAG_DATA_ON_OPEN, the area CRC passes over the data bodies, and
// each body is checked by its own checksum and CRC when it is first
// opened. Damage anywhere else in the area still ends the run before the
// script starts; damage to a body ends it with 1015 when that file is
// opened, before the script reads a byte of it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "payload/writer.h"
#include "tests/robustness_support.h"

namespace {

const char SCRIPT[] =
    "say 'the script started'\n"
    "say c2x(charin('big.bin', 1, 4))\n"
    "say linein('small.txt')\n"
    "return 0\n";
const std::string SMALL = "a small file\n";

// Bytes that do not compress, so that the stored body is about as long as
// the file in both forms.
std::vector<uint8_t> Noise(size_t length) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = 12345;
  for (uint8_t& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 23);
  }
  return bytes;
}

// Where an entry's parts lie in the packed file.
struct EntryPlace {
  size_t at = 0;          // its fixed fields
  size_t bodyAt = 0;      // its stored body, after the name
  size_t bodyLength = 0;  // storedLength
};

struct DataPacked {
  std::vector<uint8_t> bytes;
  size_t payloadAt = 0, areaAt = 0, areaLength = 0;
  PayloadHeader header;
  std::vector<EntryPlace> entries;  // in the area's order: big.bin, small.txt
};

DataPacked PackWithData(bool scrambled, size_t bigLength, uint32_t tag = EXTENSION_TAG_3) {
  std::vector<uint8_t> script = Bytes(SCRIPT), big = Noise(bigLength), small = Bytes(SMALL);
  const RoutineSource entries[] = {{"big.bin", big, ENTRY_KIND_DATA},
                                   {"small.txt", small, ENTRY_KIND_DATA}};
  DataPacked packed;
  std::vector<uint8_t> body, area, container;
  EXPECT_TRUE(PackPayload(script, CODE_FORM_SOURCE, scrambled ? 0x5EED1234 : 0, NO_RESULT_STATUS,
                          &packed.header, &body));
  packed.header.extensionTag = tag;
  EXPECT_TRUE(PackRoutines(script, entries, scrambled, &packed.header, &area));
  AppendContainer(packed.header, body, &container, area);
  packed.bytes = PackIntoBuiltLauncher(container, &packed.payloadAt);
  packed.areaAt = packed.payloadAt + PAYLOAD_HEADER_SIZE + body.size();
  packed.areaLength = area.size();
  for (size_t at = 0; at < area.size();) {
    EntryPlace place;
    place.at = packed.areaAt + at;
    place.bodyAt = place.at + ROUTINE_ENTRY_SIZE + GetLe(&area[at], 2);
    place.bodyLength = GetLe(&area[at + 4], 4);
    at = place.bodyAt + place.bodyLength - packed.areaAt;
    packed.entries.push_back(place);
  }
  return packed;
}

bool ChecksOnOpen(const PayloadHeader& header) {
  return (PayloadFlagsOf(header) & PAYLOAD_FLAG_DATA_ON_OPEN) != 0;
}

// The one data file's bytes as the launcher would serve them; false and
// errno as ReadDataFile leaves them when it will not.
bool Decode(const std::string& path, const DataFile& data, std::vector<uint8_t>* bytes) {
  int packedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int copy = memfd_create("data", MFD_CLOEXEC);
  bool done = ReadDataFile(packedFd, data, copy);
  int saved = errno;
  bytes->assign(data.length, 0);
  if (done)
    done = pread(copy, bytes->data(), bytes->size(), 0) == static_cast<ssize_t>(bytes->size());
  close(copy);
  close(packedFd);
  errno = saved;
  return done;
}

void FlipBit(std::vector<uint8_t>* bytes, size_t at, int bit) {
  (*bytes)[at] ^= static_cast<uint8_t>(1u << bit);
}

// Where the tool draws the line, in the plain form, where a body stores as
// it is: the two files' bodies together, against DATA_CHECKED_AHEAD_MAX.
TEST(DataCheckedOnOpen, TheToolChecksOnlyMuchDataOnOpen) {
  struct Case {
    const char* name;
    size_t bigLength;
    uint32_t tag;
    bool onOpen;
  };
  const size_t limit = DATA_CHECKED_AHEAD_MAX - SMALL.size();
  const Case cases[] = {
      {"little data", 1000, EXTENSION_TAG_3, false},
      {"exactly the limit", limit, EXTENSION_TAG_3, false},
      {"a byte more", limit + 1, EXTENSION_TAG_3, true},
      // KDX2 has no flags: everything under the area CRC, as ever.
      {"a byte more under KDX2", limit + 1, EXTENSION_TAG_2, false},
  };
  for (const Case& c : cases) {
    DataPacked packed = PackWithData(false, c.bigLength, c.tag);
    EXPECT_EQ(ChecksOnOpen(packed.header), c.onOpen) << c.name;
    std::string path = TempDir() + "/packed";
    WriteFile(path, packed.bytes, 0755);
    Payload payload = ReadPayloadOf(path);
    ASSERT_EQ(payload.failure.code, 0) << c.name;
    ASSERT_EQ(payload.dataFiles.size(), 2u) << c.name;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Decode(path, payload.dataFiles[0], &bytes)) << c.name;
    EXPECT_EQ(bytes, Noise(c.bigLength)) << c.name;
    ASSERT_TRUE(Decode(path, payload.dataFiles[1], &bytes)) << c.name;
    EXPECT_EQ(bytes, Bytes(SMALL)) << c.name;
  }
}

class DataCheckedOnOpenForms : public testing::TestWithParam<bool> {};

// Every bit of the area outside the two bodies: the fixed fields and the
// names, still under the area CRC; and every bit of the flags word, under
// scriptCrc.
TEST_P(DataCheckedOnOpenForms, EveryFlipOutsideTheBodiesIsCorruptionBeforeTheStart) {
  DataPacked packed = PackWithData(GetParam(), DATA_CHECKED_AHEAD_MAX + 1);
  ASSERT_TRUE(ChecksOnOpen(packed.header));
  std::vector<std::pair<size_t, size_t>> ranges = {{packed.payloadAt + 16, 4}};
  for (const EntryPlace& entry : packed.entries)
    ranges.emplace_back(entry.at, entry.bodyAt - entry.at);
  std::string path = TempDir() + "/flip";
  WriteFile(path, packed.bytes, 0755);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (auto [at, length] : ranges) {
    for (size_t i = at; i < at + length; ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        uint8_t flipped = packed.bytes[i] ^ static_cast<uint8_t>(1u << bit);
        ASSERT_EQ(pwrite(fd, &flipped, 1, static_cast<off_t>(i)), 1);
        Payload payload = ReadPayloadOf(path);
        ASSERT_EQ(payload.failure.code, FATAL_CORRUPT) << "byte " << i << " bit " << bit;
        ASSERT_TRUE(payload.dataFiles.empty());
      }
      ASSERT_EQ(pwrite(fd, &packed.bytes[i], 1, static_cast<off_t>(i)), 1);
    }
  }
  close(fd);
}

// A flip in a body passes the start and is found by the body's own
// checksum and CRC when that file is decoded: no bytes, EIO. The other
// file still decodes.
TEST_P(DataCheckedOnOpenForms, AFlipInABodyIsFoundWhenThatFileIsOpened) {
  DataPacked packed = PackWithData(GetParam(), DATA_CHECKED_AHEAD_MAX + 1);
  std::string path = TempDir() + "/body";
  for (size_t damaged = 0; damaged < packed.entries.size(); ++damaged) {
    const EntryPlace& entry = packed.entries[damaged];
    for (size_t offset : {size_t{0}, entry.bodyLength / 2, entry.bodyLength - 1}) {
      for (int bit : {0, 7}) {
        std::vector<uint8_t> bytes = packed.bytes;
        FlipBit(&bytes, entry.bodyAt + offset, bit);
        WriteFile(path, bytes, 0755);
        Payload payload = ReadPayloadOf(path);
        ASSERT_EQ(payload.failure.code, 0) << damaged << " at " << offset;
        ASSERT_EQ(payload.dataFiles.size(), 2u);
        std::vector<uint8_t> decoded;
        errno = 0;
        EXPECT_FALSE(Decode(path, payload.dataFiles[damaged], &decoded))
            << damaged << " at " << offset << " bit " << bit;
        EXPECT_EQ(errno, EIO);
        EXPECT_TRUE(Decode(path, payload.dataFiles[1 - damaged], &decoded)) << damaged;
      }
    }
  }
}

// The flag says what the area CRC covers, so it cannot be turned on or off
// alone, even in a header sealed again: the CRC no longer holds. Nor does a
// flag without data files.
TEST_P(DataCheckedOnOpenForms, TheFlagCannotChangeOnItsOwn) {
  struct Case {
    const char* name;
    size_t bigLength;
  };
  for (const Case& c : {Case{"much data, flag cleared", DATA_CHECKED_AHEAD_MAX + 1},
                        Case{"little data, flag set", 1000}}) {
    DataPacked packed = PackWithData(GetParam(), c.bigLength);
    PayloadHeader header = packed.header;
    header.flags ^= PAYLOAD_FLAG_DATA_ON_OPEN;
    SealPayloadHeader(Bytes(SCRIPT), &header);
    uint8_t encoded[PAYLOAD_HEADER_SIZE];
    EncodePayloadHeader(header, encoded);
    std::vector<uint8_t> bytes = packed.bytes;
    std::copy(encoded, encoded + PAYLOAD_HEADER_SIZE, bytes.begin() + packed.payloadAt);
    std::string path = TempDir() + "/flag";
    WriteFile(path, bytes, 0755);
    EXPECT_EQ(ReadPayloadOf(path).failure.code, FATAL_CORRUPT) << c.name;
  }

  // Routines only, and no area at all.
  std::vector<uint8_t> script = Bytes(SCRIPT), routine = Bytes("return 1\n");
  const RoutineSource routines[] = {{"ONE.rex", routine}};
  for (bool withRoutine : {true, false}) {
    PayloadHeader header;
    std::vector<uint8_t> body, area, container;
    ASSERT_TRUE(PackPayload(script, CODE_FORM_SOURCE, GetParam() ? 0x5EED1234 : 0, NO_RESULT_STATUS,
                            &header, &body, PAYLOAD_FLAG_DATA_ON_OPEN));
    if (withRoutine) {
      ASSERT_TRUE(PackRoutines(script, routines, GetParam(), &header, &area));
    }
    AppendContainer(header, body, &container, area);
    size_t payloadAt = 0;
    std::string path = TempDir() + "/no-data";
    WriteFile(path, PackIntoBuiltLauncher(container, &payloadAt), 0755);
    EXPECT_EQ(ReadPayloadOf(path).failure.code, FATAL_CORRUPT) << withRoutine;
  }
}

// Cut anywhere in the area, bodies included: the area is shorter than its
// header says, which is found before the start without reading the bodies.
TEST_P(DataCheckedOnOpenForms, ACutAnywhereInTheAreaIsCorruption) {
  DataPacked packed = PackWithData(GetParam(), DATA_CHECKED_AHEAD_MAX + 1);
  std::string path = TempDir() + "/cut";
  std::vector<size_t> lengths;
  for (const EntryPlace& entry : packed.entries) {
    for (size_t at = entry.at; at <= entry.bodyAt; ++at)
      lengths.push_back(at);
    for (size_t step = 1; step < 16; ++step)
      lengths.push_back(entry.bodyAt + entry.bodyLength * step / 16);
  }
  lengths.push_back(packed.areaAt + packed.areaLength - 1);
  for (size_t length : lengths) {
    WriteFile(path, std::span<const uint8_t>(packed.bytes.data(), length), 0755);
    ASSERT_EQ(ReadPayloadOf(path).failure.code, FATAL_CORRUPT) << "cut at " << length;
  }
}

// As processes, from an empty folder: the script runs up to its first use
// of the damaged file and the run ends there with 1015, the file's bytes
// never shown; damage to a name ends it before the script starts; inspect,
// which decodes every file, finds both.
TEST_P(DataCheckedOnOpenForms, ARunEndsWhenItOpensADamagedBody) {
  DataPacked packed = PackWithData(GetParam(), DATA_CHECKED_AHEAD_MAX + 1);
  const EntryPlace& big = packed.entries[0];
  struct Case {
    const char* name;
    size_t at;  // the byte flipped, 0 for none
    const char* out;
    bool damaged;
  };
  const Case cases[] = {
      {"sound", 0, nullptr, false},
      {"a body", big.bodyAt + big.bodyLength / 2, "the script started\n", true},
      {"a name", big.at + ROUTINE_ENTRY_SIZE, "", true},
  };
  std::string dir = TempDir();
  mkdir((dir + "/empty").c_str(), 0755);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = packed.bytes;
    if (c.at != 0)
      bytes[c.at] ^= 0x10;
    std::string path = dir + "/program";
    WriteFile(path, bytes, 0755);
    RunResult run = RunProgram({"/usr/bin/env", "-C", dir + "/empty", path});
    std::vector<ChildEnd> inspected = InspectEach({path}, 1);
    if (!c.damaged) {
      std::vector<uint8_t> noise = Noise(4);
      char hex[9];
      snprintf(hex, sizeof hex, "%02X%02X%02X%02X", noise[0], noise[1], noise[2], noise[3]);
      EXPECT_EQ(run.out, "the script started\n" + std::string(hex) + "\n" + SMALL) << c.name;
      EXPECT_EQ(run.exitStatus, 0) << c.name;
      EXPECT_EQ(inspected[0].exitStatus, 0) << c.name;
      continue;
    }
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "KELDORAN(1015): Runtime Corruption Detected\a\n") << c.name;
    EXPECT_EQ(run.exitStatus, Status8(FATAL_CORRUPT)) << c.name;
    EXPECT_EQ(inspected[0].err, run.err) << c.name;
    EXPECT_EQ(inspected[0].exitStatus, Status8(FATAL_CORRUPT)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DataCheckedOnOpenForms, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Scrambled" : "Plain");
                         });

}  // namespace
