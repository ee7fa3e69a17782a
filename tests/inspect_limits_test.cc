// keldoran inspect refuses a payload header whose lengths keldoran never
// writes, before it reads or allocates anything for the body; lengths it
// could have written go on to the launcher's own reading.

#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/tool_test_support.h"

namespace {

TEST(InspectLimits, LengthsBeyondWhatThePackerWritesAreRefusedUnread) {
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
    bool refused;
  };
  auto With = [](PayloadHeader header, uint32_t stored, uint32_t unpacked) {
    header.storedLength = stored;
    header.unpackedLength = unpacked;
    return header;
  };
  const Case cases[] = {
      // A plain body longer than any script.
      {"plain 2^31", With(plain, 0x80000000u, 5), true},
      {"plain 2^32 - 1", With(plain, 0xFFFFFFFFu, 5), true},
      // A scrambled script longer than any; 0xFFFFFF9C wraps the reader's
      // buffer to nothing.
      {"unpacked 2^31", With(scrambled, scrambled.storedLength, 0x80000000u), true},
      {"unpacked wraps", With(scrambled, scrambled.storedLength, 0xFFFFFF9Cu), true},
      // More stored bytes than zlib makes of that script at its worst.
      {"stored beyond the bound", With(scrambled, 0x40000000u, 5), true},
      // At the limit: read by the launcher's walk, which finds the body short.
      {"plain at the limit", With(plain, 0x7FFFFFFFu, 5), false},
      {"stored at the bound", With(scrambled, static_cast<uint32_t>(compressBound(5)), 5), false},
  };
  for (const Case& c : cases) {
    std::string path = WriteExecutable(dir + "/f", c.header,
                                       c.header.keyWord == KEY_MASK ? plainBody : scrambledBody);
    RunResult run = RunTool({"inspect", path});
    if (c.refused) {
      EXPECT_EQ(run.exitStatus, 1) << c.name;
      EXPECT_EQ(run.err, Format("keldoran: %s: stored length %lu or unpacked length %lu is beyond "
                                "what keldoran writes (a script of at most 2147483647 bytes): "
                                "not read\n",
                                path.c_str(), static_cast<unsigned long>(c.header.storedLength),
                                static_cast<unsigned long>(c.header.unpackedLength)))
          << c.name;
    } else {
      EXPECT_EQ(run.exitStatus, Status8(FATAL_READ_CODE)) << c.name << ": " << run.err;
    }
  }
}

}  // namespace
