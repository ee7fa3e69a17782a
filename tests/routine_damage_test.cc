// Damage to the routine area, its routines and its data files, and to the
// header fields that lead to it: every bit flipped, the file cut at every
// length inside the area. Each ends as 1015 before the script starts, in
// both body forms.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "tests/robustness_support.h"

namespace {

const char SCRIPT[] = "say 'the script started'\ncall TWICE 21\nreturn result\n";
const char TWICE[] = "return arg(1) * 2\n";
const char OTHER[] = "say 'never called'\nreturn\n";
// A data file of every kind of byte, which is verified with the area but
// never opened by the script.
const uint8_t TABLE[] = {0, 1, 2, 0xFF, '\n', '\r', 0x1A, 'a', 'b', 'c', 0, 0x80, 0x7F, 'z'};

struct RoutinePacked {
  std::vector<uint8_t> bytes;
  size_t payloadAt = 0;  // file offsets: the payload header,
  size_t areaAt = 0;     // the routine area
  size_t areaLength = 0;
};

// Packed as the tool packs, under its tag (KDX3), or as it packed under KDX2.
RoutinePacked PackWithRoutines(bool scrambled, uint32_t tag = EXTENSION_TAG_3) {
  std::vector<uint8_t> script = Bytes(SCRIPT);
  const RoutineSource routines[] = {
      {"TWICE.rex", {reinterpret_cast<const uint8_t*>(TWICE), sizeof TWICE - 1}},
      {"OTHER", {reinterpret_cast<const uint8_t*>(OTHER), sizeof OTHER - 1}},
      {"data/table.bin", TABLE, ENTRY_KIND_DATA}};
  PayloadHeader header;
  std::vector<uint8_t> body, area, container;
  EXPECT_TRUE(PackPayload(script, CODE_FORM_SOURCE, scrambled ? 0x5EED1234 : 0, NO_RESULT_STATUS,
                          &header, &body));
  header.extensionTag = tag;
  EXPECT_TRUE(PackRoutines(script, routines, scrambled, &header, &area));
  AppendContainer(header, body, &container, area);
  RoutinePacked packed;
  packed.bytes = PackIntoBuiltLauncher(container, &packed.payloadAt);
  packed.areaAt = packed.payloadAt + PAYLOAD_HEADER_SIZE + body.size();
  packed.areaLength = area.size();
  return packed;
}

void FlipBit(int fd, size_t at, int bit) {
  uint8_t byte = 0;
  ASSERT_EQ(pread(fd, &byte, 1, static_cast<off_t>(at)), 1);
  byte ^= static_cast<uint8_t>(1u << bit);
  ASSERT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
}

class RoutineDamage : public testing::TestWithParam<bool> {};

TEST_P(RoutineDamage, ASoundFileLoadsEveryRoutine) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string path = TempDir() + "/sound";
  WriteFile(path, packed.bytes, 0755);
  Payload payload = ReadPayloadOf(path);
  ASSERT_EQ(payload.failure.code, 0);
  ASSERT_EQ(payload.routines.size(), 2u);
  EXPECT_EQ(payload.routines[0].name, "TWICE.rex");
  EXPECT_EQ(std::string(payload.routines[0].text.begin(), payload.routines[0].text.end()), TWICE);
  EXPECT_EQ(payload.routines[1].name, "OTHER");
  EXPECT_EQ(std::string(payload.routines[1].text.begin(), payload.routines[1].text.end()), OTHER);
  EXPECT_EQ(payload.routines[0].scrambled, GetParam());
  // The data file is found but not read: its body decodes when asked for.
  ASSERT_EQ(payload.dataFiles.size(), 1u);
  const DataFile& data = payload.dataFiles[0];
  EXPECT_EQ(data.name, "data/table.bin");
  EXPECT_EQ(data.length, sizeof TABLE);
  EXPECT_EQ(data.keyWord != KEY_MASK, GetParam());
  int packedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int copy = memfd_create("table", MFD_CLOEXEC);
  ASSERT_TRUE(ReadDataFile(packedFd, data, copy));
  std::vector<uint8_t> bytes(sizeof TABLE + 1);
  EXPECT_EQ(pread(copy, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(sizeof TABLE));
  bytes.resize(sizeof TABLE);
  EXPECT_EQ(bytes, std::vector<uint8_t>(std::begin(TABLE), std::end(TABLE)));
  close(copy);
  close(packedFd);
  RunResult run = RunProgram({path});
  EXPECT_EQ(run.out, "the script started\n");
  EXPECT_EQ(run.exitStatus, 42);
}

// The data file is read again when it is opened, and checked again: a body
// that no longer matches its entry (the file changed under the launcher)
// gives no bytes but EIO.
TEST_P(RoutineDamage, ADataFileThatNoLongerMatchesItsEntryIsNotRead) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string path = TempDir() + "/changed";
  WriteFile(path, packed.bytes, 0755);
  Payload payload = ReadPayloadOf(path);
  ASSERT_EQ(payload.dataFiles.size(), 1u);
  const DataFile sound = payload.dataFiles[0];
  DataFile wrongCrc = sound, wrongChecksum = sound, wrongLength = sound, wrongPlace = sound;
  wrongCrc.crc ^= 1;
  wrongChecksum.checksum ^= 1;
  wrongLength.length += 1;
  wrongPlace.offset -= 1;
  int packedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  for (const DataFile* data : {&wrongCrc, &wrongChecksum, &wrongLength, &wrongPlace}) {
    int copy = memfd_create("table", MFD_CLOEXEC);
    errno = 0;
    EXPECT_FALSE(ReadDataFile(packedFd, *data, copy));
    EXPECT_EQ(errno, EIO);
    close(copy);
  }
  close(packedFd);
}

// Every bit from noResultStatus to the header's end (covered by scriptCrc)
// and every bit of the area (covered by its CRC, and each routine by its
// checksum and CRC).
TEST_P(RoutineDamage, EveryFlipOfTheFieldsAndTheAreaIsCorruption) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string path = TempDir() + "/flip";
  WriteFile(path, packed.bytes, 0755);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Range {
    const char* name;
    size_t at, length;
  };
  const Range ranges[] = {
      {"scriptCrc to the header's end", packed.payloadAt + 32, 20},
      {"routine area", packed.areaAt, packed.areaLength},
  };
  for (const Range& range : ranges) {
    for (size_t i = 0; i < range.length; ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        FlipBit(fd, range.at + i, bit);
        Payload payload = ReadPayloadOf(path);
        FlipBit(fd, range.at + i, bit);
        ASSERT_EQ(payload.failure.code, FATAL_CORRUPT)
            << range.name << " byte " << i << " bit " << bit;
        ASSERT_TRUE(payload.routines.empty());
        ASSERT_TRUE(payload.dataFiles.empty());
      }
    }
  }
  close(fd);
}

// Every one of the 32 bits of the tag, flipped in a file with routines:
// the header is then KDX2's, KDX1's or one without the extension, and the
// checksum, which under KDX3 counts the tag's bytes, does not hold. The
// launcher ends with 1015 before the script says anything, never running
// it without its routines (which would take a routine of the same name
// from REGINA_MACROS, here one that would say so), and inspect ends alike.
TEST_P(RoutineDamage, EveryFlipOfTheTagIsCorruptionForTheLauncherAndInspect) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string dir = TempDir();
  mkdir((dir + "/macros").c_str(), 0755);
  WriteFile(dir + "/macros/TWICE.rex", "say 'a routine from the disk'\nreturn 0\n");
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> paths;
  for (int bit = 0; bit < 32; ++bit) {
    std::vector<uint8_t> bytes = packed.bytes;
    bytes[packed.payloadAt + 28 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::string path = dir + "/tag" + std::to_string(bit);
    WriteFile(path, bytes, 0755);
    runs.push_back({"/usr/bin/env", "REGINA_MACROS=" + dir + "/macros", path});
    paths.push_back(path);
  }
  std::vector<ChildEnd> ends = RunChildren(runs, 4);
  std::vector<ChildEnd> inspected = InspectEach(paths, 4);
  for (int bit = 0; bit < 32; ++bit) {
    EXPECT_EQ(ends[bit].out, "") << "bit " << bit;
    EXPECT_EQ(ends[bit].err, "KELDORAN(1015): Runtime Corruption Detected\a\n") << "bit " << bit;
    EXPECT_EQ(ends[bit].exitStatus, Status8(FATAL_CORRUPT)) << "bit " << bit;
    EXPECT_EQ(inspected[bit].out, "") << "bit " << bit;
    EXPECT_EQ(inspected[bit].err, ends[bit].err) << "bit " << bit;
    EXPECT_EQ(inspected[bit].exitStatus, Status8(FATAL_CORRUPT)) << "bit " << bit;
  }
}

// Files written under KDX2 stay as they were read: a flip of their tag
// makes the header one without an extension, read by the checksum alone,
// and the routines are missing. That is what KDX3's checksum closes for
// the files written now.
TEST_P(RoutineDamage, AFlippedTagOfAKdx2FileLeavesTheScriptWithoutItsRoutines) {
  RoutinePacked packed = PackWithRoutines(GetParam(), EXTENSION_TAG_2);
  for (int bit : {0, 31}) {
    std::vector<uint8_t> bytes = packed.bytes;
    bytes[packed.payloadAt + 28 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    std::string path = TempDir() + "/tag";
    WriteFile(path, bytes, 0755);
    Payload payload = ReadPayloadOf(path);
    ASSERT_EQ(payload.failure.code, 0) << bit;
    EXPECT_EQ(std::string(payload.script.get(), payload.script.get() + payload.scriptLength),
              SCRIPT);
    EXPECT_TRUE(payload.routines.empty());
  }
}

TEST_P(RoutineDamage, ACutInTheAreaIsCorruption) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string path = TempDir() + "/cut";
  for (size_t length = packed.areaAt; length < packed.areaAt + packed.areaLength; ++length) {
    WriteFile(path, std::span<const uint8_t>(packed.bytes.data(), length), 0755);
    ASSERT_EQ(ReadPayloadOf(path).failure.code, FATAL_CORRUPT) << "cut at " << length;
  }
}

// Run as a process: the launcher ends with 1015 before the script says
// anything.
TEST_P(RoutineDamage, ADamagedRoutineEndsTheRunBeforeTheScriptStarts) {
  RoutinePacked packed = PackWithRoutines(GetParam());
  std::string dir = TempDir();
  for (size_t at : {packed.areaAt + ROUTINE_ENTRY_SIZE, packed.areaAt + packed.areaLength - 1,
                    packed.payloadAt + 40}) {
    std::vector<uint8_t> bytes = packed.bytes;
    bytes[at] ^= 0x20;
    WriteFile(dir + "/damaged", bytes, 0755);
    RunResult run = RunProgram({dir + "/damaged"});
    EXPECT_EQ(run.out, "") << at;
    EXPECT_EQ(run.err, "KELDORAN(1015): Runtime Corruption Detected\a\n") << at;
    EXPECT_EQ(run.exitStatus, Status8(FATAL_CORRUPT)) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, RoutineDamage, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Scrambled" : "Plain");
                         });

}  // namespace
