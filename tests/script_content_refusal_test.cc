// keldoran pack refuses a script that REXX itself does not accept as text:
// one holding a NUL byte, which Regina stops at with error 13 and which the
// launcher would silently cut short. The read stops at the first NUL, so
// neither /dev/zero nor an endless pipe is read further.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <thread>

#include "tests/tool_test_support.h"

namespace {

using namespace std::string_literals;

TEST(ScriptContentRefusal, ANulByteIsRefusedWithItsOffset) {
  struct Case {
    std::string source;
    size_t offset;
  };
  const Case cases[] = {
      {"\0"s, 0},                                // nothing but the NUL
      {"say 1\n\0say 2\n"s, 6},                  // regina prints "1", then stops
      {"say 'a\0b'\n"s, 6},                      // inside a string
      {"/* \0 */ say 1\n"s, 3},                  // inside a comment
      {std::string(70000, ' ') + "\0"s, 70000},  // past the first block read
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", c.source);
    std::vector<std::string> before = FolderEntries(dir);
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", dir + "/s"});
    EXPECT_EQ(run.exitStatus, 1) << c.offset;
    EXPECT_EQ(run.err, Format("keldoran: %s/s.rex holds a NUL byte at offset %zu, which REXX "
                              "does not allow: nothing to pack\n",
                              dir.c_str(), c.offset));
    EXPECT_EQ(FolderEntries(dir), before) << c.offset;
  }
}

TEST(ScriptContentRefusal, DevZeroIsRefusedAtItsFirstByte) {
  std::string dir = TempDir();
  RunResult run = RunTool({"pack", "/dev/zero", "-o", dir + "/zero"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "keldoran: /dev/zero holds a NUL byte at offset 0, which REXX does not "
            "allow: nothing to pack\n");
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{});
}

// A pipe that would go on for 256 MB: the tool must stop reading at the NUL
// near its start, which the writer sees as the pipe closing early.
TEST(ScriptContentRefusal, APipeIsNotReadPastTheNul) {
  std::string dir = TempDir();
  std::string fifo = dir + "/script.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);  // the writer sees EPIPE instead
  const size_t total = 256u << 20;
  size_t written = 0;
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0)
      return;
    std::string block = "say 1\n"s + "\0"s + std::string(65536 - 7, 'x');
    while (written < total) {
      ssize_t put = write(fd, block.data(), block.size());
      if (put <= 0)
        break;
      written += static_cast<size_t>(put);
      block.assign(65536, 'x');
    }
    close(fd);
  });
  RunResult run = RunTool({"pack", fifo, "-o", dir + "/out"});
  writer.join();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("holds a NUL byte at offset 6"), std::string::npos) << run.err;
  // What the pipe and the tool's one block can hold, far from the whole.
  EXPECT_LT(written, 4u << 20);
  EXPECT_FALSE(FileExists(dir + "/out"));
}

}  // namespace
