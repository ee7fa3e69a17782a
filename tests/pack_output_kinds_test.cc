// What keldoran pack does with the name given to -o: it replaces a regular
// file, writes through a symlink to one, and refuses anything else that the
// name leads to, without touching it. Nor does it overwrite itself.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/tool_test_support.h"

namespace {

struct stat Lstat(const std::string& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return status;
}

TEST(PackOutputKinds, AnOutputThatIsNotARegularFileIsRefused) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  // Links inside the test's folder, so that a tool that replaced them would
  // replace only the link and never the device itself.
  ASSERT_EQ(symlink("/dev/null", (dir + "/null-link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/stdout", (dir + "/stdout-link").c_str()), 0);
  ASSERT_EQ(symlink("fifo", (dir + "/fifo-link").c_str()), 0);
  ASSERT_EQ(symlink("null-link", (dir + "/link-to-link").c_str()), 0);
  ASSERT_EQ(symlink(dir.c_str(), (dir + "/folder-link").c_str()), 0);
  std::vector<std::string> before = FolderEntries(dir);

  struct Case {
    std::string output;
    std::string reason;
  };
  const Case cases[] = {
      {dir + "/fifo", "is a FIFO"},
      {dir + "/folder", "is a folder"},
      {dir + "/folder/", "is a folder"},
      {dir + "/null-link", "leads to a character device"},
      {dir + "/link-to-link", "leads to a character device"},
      {dir + "/fifo-link", "leads to a FIFO"},
      {dir + "/folder-link", "leads to a folder"},
      // The tool's standard output is a pipe here.
      {dir + "/stdout-link", "leads to a FIFO"},
  };
  for (const Case& c : cases) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", c.output});
    EXPECT_EQ(run.exitStatus, 1) << c.output;
    EXPECT_EQ(run.out, "") << c.output;
    EXPECT_EQ(run.err, "keldoran: refusing to replace " + c.output + ": it " + c.reason +
                           ", not a regular file\n");
    EXPECT_EQ(FolderEntries(dir), before) << c.output;
    EXPECT_TRUE(S_ISFIFO(Lstat(dir + "/fifo").st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(dir + "/null-link").st_mode));
    EXPECT_TRUE(S_ISLNK(Lstat(dir + "/stdout-link").st_mode));
  }
}

TEST(PackOutputKinds, ALinkToARegularFileIsWrittenThrough) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 5\n");
  ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  WriteFile(dir + "/real/prog", "old contents\n", 0755);
  ino_t oldInode = Lstat(dir + "/real/prog").st_ino;
  // A relative link in another folder, and a link to that link.
  ASSERT_EQ(symlink("../real/prog", (dir + "/bin/prog").c_str()), 0);
  ASSERT_EQ(symlink("bin/prog", (dir + "/prog-link").c_str()), 0);

  for (std::string output : {dir + "/bin/prog", dir + "/prog-link"}) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", output});
    ASSERT_EQ(run.exitStatus, 0) << output << ": " << run.err;
    EXPECT_TRUE(S_ISLNK(Lstat(dir + "/bin/prog").st_mode)) << output;
    EXPECT_TRUE(S_ISLNK(Lstat(dir + "/prog-link").st_mode)) << output;
    // Replaced whole by a new file, not rewritten in place.
    EXPECT_NE(Lstat(dir + "/real/prog").st_ino, oldInode) << output;
    oldInode = Lstat(dir + "/real/prog").st_ino;
    EXPECT_EQ(RunProgram({output}).exitStatus, 5) << output;
    EXPECT_EQ(FolderEntries(dir + "/bin"), std::vector<std::string>{"prog"});
    EXPECT_EQ(FolderEntries(dir + "/real"), std::vector<std::string>{"prog"});
  }
}

TEST(PackOutputKinds, TheToolNeverOverwritesItself) {
  std::string dir = TempDir();
  WriteFile(dir + "/keldoran", ReadFile(PackerPath()), 0755);
  WriteFile(dir + "/keldoran-launcher", ReadFile(LauncherPath()), 0755);
  WriteFile(dir + "/s.rex", "return 0\n");
  ASSERT_EQ(symlink("keldoran", (dir + "/tool-link").c_str()), 0);
  std::vector<uint8_t> tool = ReadFile(dir + "/keldoran");
  std::vector<std::string> before = FolderEntries(dir);

  for (std::string output : {dir + "/keldoran", dir + "/./keldoran", dir + "/tool-link"}) {
    RunResult run = RunProgram({dir + "/keldoran", "pack", dir + "/s.rex", "-o", output});
    EXPECT_EQ(run.exitStatus, 1) << output;
    EXPECT_EQ(run.err, "keldoran: refusing to overwrite keldoran itself with " + output + "\n");
    EXPECT_EQ(FolderEntries(dir), before);
    EXPECT_EQ(ReadFile(dir + "/keldoran"), tool);
  }
}

}  // namespace
