// keldoran inspect reads a payload header with hostile lengths as the
// launcher does, and ends as running the file ends: with the launcher's
// code and message, or with its report when the file runs. The reader
// bounds what it asks for by the file's size, so neither allocates
// gigabytes for a small file.

#include <gtest/gtest.h>

#include "tests/tool_test_support.h"

namespace {

TEST(InspectLimits, HostileLengthsEndAsRunningTheFileEnds) {
  std::string dir = TempDir();
  PayloadHeader plain, scrambled;
  std::vector<uint8_t> plainBody, scrambledBody;
  ASSERT_TRUE(
      PackPayload(Bytes("say 1"), CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &plain, &plainBody));
  ASSERT_TRUE(PackPayload(Bytes("say 1"), CODE_FORM_SOURCE, 0x1234ABCD, NO_RESULT_STATUS,
                          &scrambled, &scrambledBody));

  struct Case {
    const char* name;
    PayloadHeader header;
    int32_t code;  // the launcher's code; 0: the script runs
  };
  // The CRC-32 covers the lengths too: it is made again, so that the
  // lengths alone decide how the file ends.
  auto With = [](PayloadHeader header, uint32_t stored, uint32_t unpacked) {
    header.storedLength = stored;
    header.unpackedLength = unpacked;
    SealPayloadHeader(Bytes("say 1"), &header);
    return header;
  };
  uint32_t stored = scrambled.storedLength;
  const Case cases[] = {
      // The script fits in unpackedLength + 100 bytes whatever unpackedLength says.
      {"unpacked 0", With(scrambled, stored, 0), 0},
      {"unpacked 2^31", With(scrambled, stored, 0x80000000u), 0},
      {"unpacked 2^32 - 1 (99 bytes)", With(scrambled, stored, 0xFFFFFFFFu), 0},
      {"plain, unpacked ignored", With(plain, plain.storedLength, 0xFFFFFFFFu), 0},
      // The sum wraps to no buffer at all.
      {"unpacked wraps to 0", With(scrambled, stored, 0xFFFFFF9Cu), FATAL_ALLOCATE},
      // More body than the file holds: the read comes up short.
      {"plain 2^31", With(plain, 0x80000000u, 5), FATAL_READ_CODE},
      {"plain 2^32 - 1", With(plain, 0xFFFFFFFFu, 5), FATAL_READ_CODE},
      {"scrambled 2^30", With(scrambled, 0x40000000u, 5), FATAL_READ_CODE},
      {"stored 0", With(plain, 0, 5), FATAL_ALLOCATE},
  };
  for (const Case& c : cases) {
    std::string path = WriteExecutable(dir + "/f", c.header,
                                       c.header.keyWord == KEY_MASK ? plainBody : scrambledBody);
    RunResult run = RunProgram({path});
    RunResult inspect = RunTool({"inspect", path});
    if (c.code == 0) {
      EXPECT_EQ(run.out, "1\n") << c.name << ": " << run.err;
      EXPECT_EQ(inspect.exitStatus, 0) << c.name << ": " << inspect.err;
      EXPECT_EQ(inspect.err, "") << c.name;
    } else {
      EXPECT_EQ(run.exitStatus, Status8(c.code)) << c.name << ": " << run.err;
      EXPECT_EQ(inspect.exitStatus, run.exitStatus) << c.name << ": " << inspect.err;
      EXPECT_EQ(inspect.err, run.err) << c.name;
    }
  }
}

}  // namespace
