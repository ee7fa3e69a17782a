// Sizes in the payload header that would ask for gigabytes: the launcher
// ends with its numbered failure, never with a crash, and the memory it
// really uses stays that of an ordinary run.

#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/robustness_support.h"

namespace {

// Headroom over an ordinary run's peak; a block of gigabytes that was
// touched would show as far more.
const long HEADROOM_KIB = 32 * 1024;

// AddressSanitizer keeps one shadow byte for every eight bytes of a block
// and writes them when the block is allocated: in a sanitizer build a
// request for 4 GiB costs 512 MiB of shadow even though the launcher never
// touches the block. That is the sanitizer's memory, not the launcher's.
#if defined(__SANITIZE_ADDRESS__)
const long SHADOW_KIB_PER_GIB = 1024 * 1024 / 8;
#else
const long SHADOW_KIB_PER_GIB = 0;
#endif

struct Prepared {
  PayloadHeader header;
  std::vector<uint8_t> body;
};

Prepared Prepare(const std::string& script, uint32_t key) {
  Prepared p;
  EXPECT_TRUE(
      PackPayload(Bytes(script), CODE_FORM_SOURCE, key, NO_RESULT_STATUS, &p.header, &p.body));
  return p;
}

long OrdinaryPeakKib(const std::string& dir) {
  std::string path = WritePacked(dir + "/ordinary", "return 5");
  ChildEnd end = RunChildren({{path}}, 1)[0];
  EXPECT_EQ(end.exitStatus, 5);
  return end.peakKib;
}

TEST(HostileSizes, StoredLengthAllOnesBehindAShortFileFailsWithoutTouchingTheMemory) {
  std::string dir = TempDir();
  long ordinary = OrdinaryPeakKib(dir);
  for (uint32_t key : {0u, 0x2468ACE0u}) {
    Prepared p = Prepare("say 'never'\nreturn 1\n", key);
    p.header.storedLength = 0xFFFFFFFF;
    std::string path = WriteExecutable(dir + "/stored" + std::to_string(key), p.header, p.body);
    ChildEnd end = RunChildren({{path}}, 1)[0];
    SCOPED_TRACE(key ? "scrambled" : "plain");
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.out, "");
    int32_t code = LauncherCodeOf(end.exitStatus);
    ASSERT_TRUE(code == FATAL_ALLOCATE || code == FATAL_READ_CODE) << end.exitStatus << end.err;
    if (code == FATAL_READ_CODE) {
      std::string expected = "KELDORAN(1011): Read " + std::to_string(p.body.size()) +
                             "/4294967295 bytes of rexx code at 0x0104 (" + path + ")\n\a\n";
      EXPECT_EQ(end.err, expected);
    } else {
      EXPECT_EQ(end.err,
                "KELDORAN(1003): Allocate(4294967295) for rexx code failed (" + path + ")\a\n");
    }
    EXPECT_LE(end.peakKib, ordinary + HEADROOM_KIB + 4 * SHADOW_KIB_PER_GIB);
  }
}

// 0xFFFFFFF0 + 100 wraps to 84 bytes: a script that fits runs, a longer one
// does not fit and fails to inflate (Z_BUF_ERROR).
TEST(HostileSizes, UnpackedLengthThatWrapsToAShortBufferFailsToInflateALongerScript) {
  struct Case {
    size_t length;   // of the script
    int32_t status;  // the run's, before the 8-bit cut
  };
  const Case cases[] = {{84, 7}, {85, FATAL_DECOMPRESS}, {5000, FATAL_DECOMPRESS}};
  std::string dir = TempDir();
  for (const Case& c : cases) {
    std::string script = "return 7 /*";
    script += std::string(c.length - script.size() - 2, '*') + "*/";
    ASSERT_EQ(script.size(), c.length);
    Prepared p = Prepare(script, 0x13572468);
    p.header.unpackedLength = 0xFFFFFFF0;
    // The CRC-32 covers the length too: made again, so that the length
    // alone decides how the run ends.
    SealPayloadHeader(Bytes(script), &p.header);
    std::string path =
        WriteExecutable(dir + "/unpacked" + std::to_string(c.length), p.header, p.body);
    // A spawned child shares this process's memory until it execs, so its
    // peak is never below this process's size: the ordinary run to compare
    // with is taken now, with this process as large as it has grown.
    long ordinary = OrdinaryPeakKib(dir);
    ChildEnd end = RunChildren({{path}}, 1)[0];
    SCOPED_TRACE("script of " + std::to_string(c.length) + " bytes");
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitStatus, Status8(c.status)) << end.err;
    if (c.status == FATAL_DECOMPRESS)
      EXPECT_EQ(end.err, "KELDORAN(1016): Decompress of rexx code failed (CompressRc=-5)\a\n");
    else
      EXPECT_EQ(end.err, "");
    EXPECT_LE(end.peakKib, ordinary + HEADROOM_KIB);
  }
}

}  // namespace
