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

// Continuation lines cost Regina's check some hundred bytes of memory, and
// much time, for each byte of the script.
std::string WriteContinuedScript(const std::string& dir, size_t lines) {
  std::string text = "x = 1,\n";
  for (size_t i = 0; i < lines; ++i)
    text += "  + 1,\n";
  text += "  + 1\nreturn x\n";
  WriteFile(dir + "/continued.rex", text);
  return dir + "/continued.rex";
}

// The check's limits, lowered through the environment, end it with a line
// that names the limit, not a signal.
TEST(ResourceLimits, TheCheckStopsAtItsLimitsWithALineThatSaysWhich) {
  std::string dir = TempDir();
  std::string continued = WriteContinuedScript(dir, 200000);
  // A million assignments take Regina's check several seconds of processor
  // time, in an optimised build as well.
  // Appended piece by piece: "x" + std::to_string(i) makes GCC 12's
  // optimiser warn of an overlapping copy that never happens.
  std::string assignments, value = " = \"" + std::string(50, 'a') + "\"\n";
  for (int i = 0; i < 1000000; ++i)
    assignments.append("x").append(std::to_string(i)).append(value);
  WriteFile(dir + "/long.rex", assignments);
  struct Case {
    std::vector<std::string> environment;
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {{"KELDORAN_CHECK_MEMORY_MB=60"}, continued, "needed more than 60 MB"},
      {{"KELDORAN_CHECK_CPU_SECONDS=1"},
       dir + "/long.rex",
       "needed more than 1 s of processor time"},
  };
  std::vector<std::string> before = FolderEntries(dir);
  for (const Case& c : cases) {
    const std::string& script = c.script;
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), c.environment.begin(), c.environment.end());
    argv.insert(argv.end(), {PackerPath(), "pack", script, "-o", dir + "/out"});
    RunResult run = RunProgram(argv);
    EXPECT_EQ(run.signal, 0) << c.message;
    EXPECT_EQ(run.exitStatus, 1) << c.message;
    EXPECT_EQ(run.err,
              "keldoran: the check of " + script + " " + c.message + ": nothing written\n");
    EXPECT_EQ(FolderEntries(dir), before) << c.message;
  }
  // A limit that is no number, or above the default, changes nothing: a
  // small script packs.
  WriteFile(dir + "/small.rex", "return 4\n");
  RunResult run = RunProgram({"/usr/bin/env", "KELDORAN_CHECK_MEMORY_MB=lots",
                              "KELDORAN_CHECK_CPU_SECONDS=99999999999", PackerPath(), "pack",
                              dir + "/small.rex", "-o", dir + "/small"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(RunProgram({dir + "/small"}).exitStatus, 4);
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
