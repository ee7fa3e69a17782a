// keldoran pack replaces an existing output in one step: a new file takes
// its name whole, a reader of the old one keeps the old bytes, and a failed
// pack leaves the old output and the folder as they were.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/tool_test_support.h"

namespace {

ino_t InodeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::vector<uint8_t> ReadAll(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  ssize_t got;
  while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

TEST(AtomicReplace, AnExistingOutputIsReplacedWholeWhileAReaderKeepsTheOld) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "say 'new'\nreturn 9\n");
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/fresh"}).exitStatus, 0);

  // An old output far longer than the new one, so that a write in place
  // would leave its tail behind.
  std::string output = dir + "/s";
  std::vector<uint8_t> old(3 * ReadFile(dir + "/fresh").size(), 'o');
  WriteFile(output, old, 0755);
  ino_t oldInode = InodeOf(output);
  int reader = open(output.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  RunResult run = RunTool({"pack", dir + "/s.rex", "-o", output});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(output), ReadFile(dir + "/fresh"));
  EXPECT_NE(InodeOf(output), oldInode);
  EXPECT_EQ(ReadAll(reader), old);
  close(reader);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"fresh", "s", "s.rex"}));
  EXPECT_EQ(RunProgram({output}).out, "new\n");
}

TEST(AtomicReplace, AFailedPackLeavesTheOldOutputAndNoNewFile) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"syntax error", "say 'x\n", {}},
      {"no clause", "/* nothing */\n", {}},
      {"syntax error, tokenised", "say (1\n", {"--tokenised"}},
      {"launcher missing", "return 1\n", {"--launcher", "/nonexistent/keldoran-launcher"}},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/good.rex", "say 'old'\nreturn 4\n");
    ASSERT_EQ(RunTool({"pack", dir + "/good.rex", "-o", dir + "/out"}).exitStatus, 0);
    std::vector<uint8_t> old = ReadFile(dir + "/out");
    WriteFile(dir + "/next.rex", c.source);
    std::vector<std::string> before = FolderEntries(dir);

    std::vector<std::string> args = {"pack", dir + "/next.rex", "-o", dir + "/out"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult run = RunTool(args);
    EXPECT_EQ(run.exitStatus, 1) << c.what;
    EXPECT_EQ(ReadFile(dir + "/out"), old) << c.what;
    EXPECT_EQ(FolderEntries(dir), before) << c.what;
    EXPECT_EQ(RunProgram({dir + "/out"}).out, "old\n") << c.what;
  }
}

TEST(AtomicReplace, AFailedRenameRemovesTheNewFile) {
  // In a sticky folder, another user's file cannot be replaced by a rename,
  // though new files can be made beside it: the new file is written, then
  // cannot take the output's name, and must go. Root, whom the sticky bit
  // does not bind, runs the tool as nobody.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to own the output that nobody must not replace";
  std::string dir = TempDir();
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  WriteFile(dir + "/keldoran", ReadFile(PackerPath()), 0755);
  WriteFile(dir + "/keldoran-launcher", ReadFile(LauncherPath()), 0755);
  WriteFile(dir + "/s.rex", "return 0\n");
  WriteFile(dir + "/out", "kept", 0666);
  std::vector<std::string> before = FolderEntries(dir);

  RunResult run =
      RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                  dir + "/keldoran", "pack", dir + "/s.rex", "-o", dir + "/out"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("cannot replace " + dir + "/out: Operation not permitted"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(FolderEntries(dir), before);
  EXPECT_EQ(ReadFile(dir + "/out"), Bytes("kept"));
}

}  // namespace
