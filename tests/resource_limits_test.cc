// keldoran pack under the limits a shell can set: running out of memory or
// past the file-size limit is one "keldoran:" line and status 1, never a
// signal, and leaves the output's folder as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/tool_test_support.h"

namespace {

TEST(ResourceLimits, OutOfMemoryIsOneLineNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  std::string dir = TempDir();
  // An endless script from a pipe, read until memory runs out (400 MB).
  std::string command = "ulimit -v 400000; yes 'say 1' | exec '" + PackerPath() +
                        "' pack /dev/stdin -o '" + dir + "/out'";
  RunResult run = RunProgram({"/bin/sh", "-c", command});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "keldoran: out of memory: nothing written\n");
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{});
#endif
}

TEST(ResourceLimits, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  WriteFile(dir + "/out", "old output");
  std::vector<std::string> before = FolderEntries(dir);
  // 200 blocks of 512 bytes (dash's unit): far less than the launcher.
  std::string command =
      "ulimit -f 200; exec '" + PackerPath() + "' pack '" + dir + "/s.rex' -o '" + dir + "/out'";
  RunResult run = RunProgram({"/bin/sh", "-c", command});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "keldoran: cannot write " + dir + "/out: File too large\n");
  EXPECT_EQ(FolderEntries(dir), before);
  EXPECT_EQ(ReadFile(dir + "/out"), Bytes("old output"));
}

}  // namespace
