// Every single bit that the launcher reads, flipped in turn, in every form:
// the ELF header and section header fields that lead to the .keldoran note,
// the note's header, the header fields of the walk and of the payload, and
// every bit of the stored body. A flip either ends with a numbered failure that the field
// can cause, or loads the original script unchanged; never another script,
// never a signal.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "launcher/launcher.h"
#include "tests/robustness_support.h"

namespace {

enum class Base {
  FILE_START,
  SECTION_HEADER,
  SECTION_NAME,
  NOTE,
  CONTAINER,
  LX_HEADER,
  PAYLOAD,
  BODY
};

struct Field {
  const char* name;
  Base base;
  uint32_t offset;          // from the base
  uint32_t size;            // bytes; 0 for the whole body
  std::set<int32_t> codes;  // the failures a flip may end with
  bool plainMayLoad;        // whether a flip may still load the script...
  bool scrambledMayLoad;    // ...in either body form
  // The fields that decide how Regina takes the script (the code form and
  // the flags): the runs flip every one of their bits, and each must end as
  // damage, never hand Regina the script in another form.
  bool everyBitRuns = false;
};

bool MayLoad(const Field& field, const StoredForm& form) {
  return form.scrambled ? field.scrambledMayLoad : field.plainMayLoad;
}

// Whether every flip of the field must load: the fields that the reader
// does not judge.
bool MustLoad(const Field& field) {
  return field.codes.empty();
}

// What a flip of each field can do. The tool writes KDX3, whose CRC-32
// covers every header byte but its own and whose checksum counts the tag:
// no flip in the payload header leaves the script loadable, not even one
// of the bytes that nobody reads, of the length that sizes the inflate
// buffer or of the tag.
//
// A damaged way to the note leaves none to find: the walk starts at the
// image's end, where the appended note's header stands (1008), or past the
// file when the image now seems longer (1006). The fields of a 64-bit
// little-endian image, as the host's launcher is.
const Field FIELDS[] = {
    {"EI_CLASS",
     Base::FILE_START,
     EI_CLASS,
     1,
     {FATAL_READ_OLD_HEADER, FATAL_FIND_OLD_HEADER},
     false,
     false},
    // Only ELFDATA2MSB means big-endian, and no single flip of 1 makes 2.
    {"EI_DATA", Base::FILE_START, EI_DATA, 1, {}, true, true},
    {"e_shoff",
     Base::FILE_START,
     0x28,
     8,
     {FATAL_READ_OLD_HEADER, FATAL_FIND_OLD_HEADER},
     false,
     false},
    {"e_shentsize",
     Base::FILE_START,
     0x3A,
     2,
     {FATAL_READ_OLD_HEADER, FATAL_FIND_OLD_HEADER},
     false,
     false},
    // A longer table still holds the note's entry; the image's end moves.
    {"e_shnum",
     Base::FILE_START,
     0x3C,
     2,
     {FATAL_READ_OLD_HEADER, FATAL_FIND_OLD_HEADER},
     true,
     true},
    {"e_shstrndx", Base::FILE_START, 0x3E, 2, {FATAL_FIND_OLD_HEADER}, false, false},
    {"sh_name", Base::SECTION_HEADER, 0, 4, {FATAL_FIND_OLD_HEADER}, false, false},
    {"sh_type", Base::SECTION_HEADER, 4, 4, {FATAL_FIND_OLD_HEADER}, false, false},
    {"sh_flags and sh_addr", Base::SECTION_HEADER, 8, 16, {}, true, true},
    {"sh_offset", Base::SECTION_HEADER, 0x18, 8, {FATAL_FIND_OLD_HEADER}, false, false},
    // A larger section still holds the note.
    {"sh_size", Base::SECTION_HEADER, 0x20, 8, {FATAL_FIND_OLD_HEADER}, true, true},
    {"sh_link to sh_entsize", Base::SECTION_HEADER, 0x28, 24, {}, true, true},
    {"section name",
     Base::SECTION_NAME,
     0,
     sizeof NOTE_SECTION,
     {FATAL_FIND_OLD_HEADER},
     false,
     false},
    {"namesz", Base::NOTE, 0, 4, {FATAL_FIND_OLD_HEADER}, false, false},
    // A shorter descriptor still lies in the section; the walk is not bound by it.
    {"descsz", Base::NOTE, 4, 4, {FATAL_FIND_OLD_HEADER}, true, true},
    {"note type", Base::NOTE, 8, 4, {FATAL_FIND_OLD_HEADER}, false, false},
    {"note owner",
     Base::NOTE,
     NOTE_HEADER_SIZE,
     sizeof NOTE_OWNER,
     {FATAL_FIND_OLD_HEADER},
     false,
     false},
    {"owner padding", Base::NOTE, NOTE_HEADER_SIZE + sizeof NOTE_OWNER, 3, {}, true, true},
    {"MZ signature", Base::CONTAINER, 0, 2, {FATAL_FIND_OLD_HEADER}, false, false},
    {"e_lfanew",
     Base::CONTAINER,
     MZ_LFANEW_OFFSET,
     4,
     {FATAL_SEEK, FATAL_READ_NEW_HEADER, FATAL_FIND_NEW_HEADER},
     false,
     false},
    {"LX signature", Base::LX_HEADER, 0, 2, {FATAL_FIND_NEW_HEADER}, false, false},
    {"payloadOffset",
     Base::LX_HEADER,
     LX_DEBUG_OFFSET,
     4,
     {FATAL_SEEK, FATAL_READ_PAYLOAD_HEADER, FATAL_FIND_PAYLOAD_HEADER},
     false,
     false},
    {"magic", Base::PAYLOAD, 0, 2, {FATAL_FIND_PAYLOAD_HEADER}, false, false},
    {"storedLength",
     Base::PAYLOAD,
     4,
     4,
     {FATAL_ALLOCATE, FATAL_READ_CODE, FATAL_CORRUPT, FATAL_DECOMPRESS},
     false,
     false},
    {"bytes 2 and 3", Base::PAYLOAD, 2, 2, {FATAL_CORRUPT}, false, false},
    {"unpackedLength",
     Base::PAYLOAD,
     8,
     4,
     {FATAL_ALLOCATE, FATAL_DECOMPRESS, FATAL_CORRUPT},
     false,
     false},
    {"codeForm", Base::PAYLOAD, 12, 4, {FATAL_CORRUPT}, false, false, true},
    {"flags", Base::PAYLOAD, 16, 4, {FATAL_CORRUPT}, false, false, true},
    {"checksum", Base::PAYLOAD, 20, 2, {FATAL_CORRUPT}, false, false},
    {"bytes 22 and 23", Base::PAYLOAD, 22, 2, {FATAL_CORRUPT}, false, false},
    {"keyWord",
     Base::PAYLOAD,
     24,
     4,
     {FATAL_ALLOCATE, FATAL_CORRUPT, FATAL_DECOMPRESS},
     false,
     false},
    // Without its tag the extension is not read, and the checksum alone,
    // which then lacks the tag's bytes, fails.
    {"extension tag", Base::PAYLOAD, 28, 4, {FATAL_CORRUPT}, false, false},
    {"scriptCrc", Base::PAYLOAD, 32, 4, {FATAL_CORRUPT}, false, false},
    // The CRC-32 goes on over the status and the bytes reserved after it.
    {"noResultStatus", Base::PAYLOAD, 36, 4, {FATAL_CORRUPT}, false, false},
    {"reserved extension bytes", Base::PAYLOAD, 40, 12, {FATAL_CORRUPT}, false, false},
    {"stored body", Base::BODY, 0, 0, {FATAL_CORRUPT, FATAL_DECOMPRESS}, false, false},
};

size_t FileOffset(const PackedFile& packed, const Field& field) {
  switch (field.base) {
    case Base::FILE_START:
      return field.offset;
    case Base::SECTION_HEADER:
      return packed.sectionHeaderAt + field.offset;
    case Base::SECTION_NAME:
      return packed.sectionNameAt + field.offset;
    case Base::NOTE:
      return packed.noteAt + field.offset;
    case Base::CONTAINER:
      return packed.containerStart + field.offset;
    case Base::LX_HEADER:
      return packed.containerStart + packed.lfanew + field.offset;
    case Base::PAYLOAD:
      return packed.FieldAt(field.offset);
    case Base::BODY:
      return packed.BodyAt();
  }
  return 0;
}

uint32_t FieldSize(const PackedFile& packed, const Field& field) {
  return field.size != 0 ? field.size : packed.header.storedLength;
}

void FlipBit(int fd, size_t byteAt, int bit) {
  uint8_t byte = 0;
  ASSERT_EQ(pread(fd, &byte, 1, static_cast<off_t>(byteAt)), 1);
  byte ^= static_cast<uint8_t>(1u << bit);
  ASSERT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(byteAt)), 1);
}

std::string FlipName(const Field& field, size_t byteIndex, int bit) {
  return std::string(field.name) + " byte " + std::to_string(byteIndex) + " bit " +
         std::to_string(bit);
}

class BitFlipSweep : public testing::TestWithParam<StoredForm> {};

// Every bit of every field, in-process: the file is flipped, loaded and
// flipped back.
TEST_P(BitFlipSweep, EveryFlipFailsWithItsFieldsCodesOrLoadsTheOriginal) {
  const StoredForm& form = GetParam();
  PackedFile packed = PackSweepScript(form);
  std::string path = TempDir() + "/flip";
  WriteFile(path, packed.bytes, 0755);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  for (const Field& field : FIELDS) {
    bool mayLoad = MayLoad(field, form);
    size_t at = FileOffset(packed, field);
    size_t loads = 0, failures = 0;
    for (size_t byteIndex = 0; byteIndex < FieldSize(packed, field); ++byteIndex) {
      for (int bit = 0; bit < 8; ++bit) {
        FlipBit(fd, at + byteIndex, bit);
        Payload payload = ReadPayloadOf(path);
        FlipBit(fd, at + byteIndex, bit);

        std::string flip = FlipName(field, byteIndex, bit);
        if (payload.failure.code != 0) {
          ++failures;
          ASSERT_TRUE(field.codes.count(payload.failure.code))
              << flip << " failed with " << payload.failure.code << ": "
              << PayloadFailureMessage(payload.failure, path.c_str());
        } else {
          ++loads;
          std::vector<uint8_t> loaded(payload.script.get(),
                                      payload.script.get() + payload.scriptLength);
          ASSERT_TRUE(mayLoad) << flip << " loaded a script";
          ASSERT_EQ(loaded, packed.script) << flip << " loaded a different script";
        }
      }
    }
    if (MustLoad(field)) {
      EXPECT_EQ(failures, 0u) << field.name;
      EXPECT_EQ(loads, 8u * FieldSize(packed, field)) << field.name;
    }
  }
  close(fd);
}

// The flips whose end only a run can tell: the code form and the flags,
// which decide how Regina takes the script, at every bit (each must end as
// damage, never hand the script to Regina in another form); and for every
// other field its lowest and its highest bit, and for the body a bit in the
// middle too.
TEST_P(BitFlipSweep, FlippedExecutablesFailWithACodeOrRunTheOriginal) {
  const StoredForm& form = GetParam();
  PackedFile packed = PackSweepScript(form);
  struct Flip {
    size_t byteAt;
    int bit;
    std::string name;
    bool mayRun;   // may run the original script
    bool mustRun;  // must run it: a field that the reader does not judge
    bool damage;   // must end as damage: the script in another form
  };
  std::vector<Flip> flips;
  auto add = [&](const Field& field, size_t byteIndex, int bit) {
    flips.push_back({FileOffset(packed, field) + byteIndex, bit, FlipName(field, byteIndex, bit),
                     MayLoad(field, form), MustLoad(field), field.everyBitRuns});
  };
  for (const Field& field : FIELDS) {
    uint32_t size = FieldSize(packed, field);
    if (field.everyBitRuns) {
      for (int bit = 0; bit < 32; ++bit)
        add(field, bit / 8, bit % 8);
      continue;
    }
    add(field, 0, 0);
    add(field, size - 1, 7);
    if (field.base == Base::BODY)
      add(field, size / 2, 3);
  }

  std::string dir = TempDir();
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> paths;
  for (size_t i = 0; i < flips.size(); ++i) {
    std::vector<uint8_t> bytes = packed.bytes;
    bytes[flips[i].byteAt] ^= static_cast<uint8_t>(1u << flips[i].bit);
    std::string path = dir + "/flip" + std::to_string(i);
    WriteFile(path, bytes, 0755);
    runs.push_back({path, "flip", std::to_string(i)});
    paths.push_back(path);
  }
  std::vector<ChildEnd> ends = RunChildren(runs, 4);
  std::vector<ChildEnd> inspected = InspectEach(paths, 4);
  for (size_t i = 0; i < flips.size(); ++i) {
    const Flip& flip = flips[i];
    EXPECT_EQ(JudgeDamagedRun(ends[i], "flip " + std::to_string(i)), "") << flip.name;
    EXPECT_EQ(JudgeInspectAgreement(ends[i], inspected[i]), "") << flip.name;
    bool ranOriginal = ends[i].exitStatus == SWEEP_RESULT;
    if (flip.damage) {
      EXPECT_EQ(ends[i].exitStatus, Status8(FATAL_CORRUPT)) << flip.name << ": " << ends[i].err;
    }
    if (flip.mustRun) {
      EXPECT_TRUE(ranOriginal) << flip.name << ": " << ends[i].exitStatus << " " << ends[i].err;
    }
    if (!flip.mayRun) {
      EXPECT_FALSE(ranOriginal) << flip.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, BitFlipSweep, testing::ValuesIn(STORED_FORMS), StoredFormId);

}  // namespace
