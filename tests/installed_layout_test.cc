// An installed keldoran finds its launcher without --launcher: next to
// itself first, then in ../libexec/keldoran, where cmake --install puts it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/tool_test_support.h"

namespace {

void CopyExecutable(const std::string& from, const std::string& to) {
  WriteFile(to, ReadFile(from), 0755);
}

TEST(InstalledLayout, CmakeInstallPutsToolLauncherAndManPageWhereTheToolLooks) {
  std::string prefix = TempDir();
  RunResult install = RunProgram({KELDORAN_CMAKE_COMMAND, "--install", KELDORAN_BUILD_DIR,
                                  "--prefix", prefix, "--component", "keldoran"});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  std::string tool = prefix + "/bin/keldoran";
  std::string launcher = prefix + "/libexec/keldoran/keldoran-launcher";
  ASSERT_TRUE(FileExists(tool));
  ASSERT_TRUE(FileExists(launcher));
  EXPECT_TRUE(FileExists(prefix + "/share/man/man1/keldoran.1"));

  std::string dir = TempDir();
  WriteFile(dir + "/hello.rex", "parse arg who\nsay 'hello' who\nreturn 300\n");
  RunResult pack = RunProgram({tool, "pack", dir + "/hello.rex", "-o", dir + "/hello"});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  RunResult run = RunProgram({dir + "/hello", "there"});
  EXPECT_EQ(run.out, "hello there\n");
  EXPECT_EQ(run.exitStatus, Status8(300));

  // The installed launcher is the one the output was made from.
  std::vector<uint8_t> output = ReadFile(dir + "/hello"), image = ReadFile(launcher);
  RunResult inspect = RunProgram({tool, "inspect", dir + "/hello"});
  // Its bytes up to the note appended at its end, but for the offset and
  // size in the note's section header.
  EXPECT_EQ(ReportFields(inspect.out)["container found"], "note .keldoran");
  ContainerNote note;
  ASSERT_TRUE(NoteIn(image, &note));
  ASSERT_GT(output.size(), image.size());
  long fields = static_cast<long>(note.sectionHeaderAt + 0x18);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + fields, output.begin()));
  EXPECT_TRUE(std::equal(image.begin() + fields + 16, image.end(), output.begin() + fields + 16));
}

TEST(InstalledLayout, TheLauncherNextToTheToolComesFirst) {
  std::string root = TempDir();
  mkdir((root + "/bin").c_str(), 0755);
  mkdir((root + "/libexec").c_str(), 0755);
  mkdir((root + "/libexec/keldoran").c_str(), 0755);
  CopyExecutable(PackerPath(), root + "/bin/keldoran");
  CopyExecutable(LauncherPath(), root + "/libexec/keldoran/keldoran-launcher");
  // Not a launcher at all: the tool must pick it and say so.
  WriteFile(root + "/bin/keldoran-launcher", "not a launcher", 0755);

  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  RunResult run = RunProgram({root + "/bin/keldoran", "pack", dir + "/s.rex", "-o", dir + "/s"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("cannot use the launcher " + root + "/bin/keldoran-launcher"),
            std::string::npos)
      << run.err;

  // Without it, the one in libexec is taken.
  ASSERT_EQ(unlink((root + "/bin/keldoran-launcher").c_str()), 0);
  run = RunProgram({root + "/bin/keldoran", "pack", dir + "/s.rex", "-o", dir + "/s"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(RunProgram({dir + "/s"}).exitStatus, 0);
}

TEST(InstalledLayout, AToolWithoutALauncherSaysWhereItLooked) {
  std::string root = TempDir();
  mkdir((root + "/bin").c_str(), 0755);
  CopyExecutable(PackerPath(), root + "/bin/keldoran");
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");

  RunResult run = RunProgram({root + "/bin/keldoran", "pack", dir + "/s.rex", "-o", dir + "/s"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "keldoran: cannot find keldoran-launcher (looked for " + root +
                         "/bin/keldoran-launcher and " + root +
                         "/bin/../libexec/keldoran/keldoran-launcher); name one with --launcher\n");
  EXPECT_FALSE(FileExists(dir + "/s"));

  // --launcher still works for such a tool.
  run = RunProgram({root + "/bin/keldoran", "pack", dir + "/s.rex", "-o", dir + "/s", "--launcher",
                    LauncherPath()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
