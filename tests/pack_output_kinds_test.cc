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

// A link whose file does not exist yet is written through too, making that
// file; the links stay links, however they are chained.
TEST(PackOutputKinds, ALinkToAFileNotYetMadeIsWrittenThroughAndMakesIt) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 6\n");
  ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  struct Case {
    std::string link;                // what -o names
    std::string made;                // the file that must be made
    std::vector<std::string> links;  // what must still be links afterwards
  };
  ASSERT_EQ(symlink("../real/relative", (dir + "/bin/relative").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/real/absolute").c_str(), (dir + "/absolute").c_str()), 0);
  // A chain: a link to a link to nothing.
  ASSERT_EQ(symlink("bin/chained", (dir + "/chain").c_str()), 0);
  ASSERT_EQ(symlink("../real/chained", (dir + "/bin/chained").c_str()), 0);
  const Case cases[] = {
      {dir + "/bin/relative", dir + "/real/relative", {dir + "/bin/relative"}},
      {dir + "/absolute", dir + "/real/absolute", {dir + "/absolute"}},
      {dir + "/chain", dir + "/real/chained", {dir + "/chain", dir + "/bin/chained"}},
  };
  for (const Case& c : cases) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", c.link});
    ASSERT_EQ(run.exitStatus, 0) << c.link << ": " << run.err;
    EXPECT_TRUE(S_ISREG(Lstat(c.made).st_mode)) << c.link;
    for (const std::string& link : c.links)
      EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode)) << link;
    EXPECT_EQ(RunProgram({c.link}).exitStatus, 6) << c.link;
  }
  std::vector<std::string> made = {"absolute", "chained", "relative"};
  EXPECT_EQ(FolderEntries(dir + "/real"), made);
}

// A loop of links leads nowhere: refused, and nothing is written.
TEST(PackOutputKinds, ALoopOfLinksIsRefused) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 6\n");
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("pong", (dir + "/ping").c_str()), 0);
  ASSERT_EQ(symlink("ping", (dir + "/pong").c_str()), 0);
  std::vector<std::string> before = FolderEntries(dir);
  for (std::string output : {dir + "/loop", dir + "/ping"}) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", output});
    EXPECT_EQ(run.exitStatus, 1) << output;
    EXPECT_EQ(run.err, "keldoran: cannot follow the link " + output +
                           ": Too many levels of symbolic links\n");
    EXPECT_EQ(FolderEntries(dir), before) << output;
    EXPECT_TRUE(S_ISLNK(Lstat(output).st_mode)) << output;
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
