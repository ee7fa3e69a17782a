// An installed keldoran finds its launchers without --launcher: next to
// itself first, then in ../libexec/keldoran, where cmake --install puts them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/tool_test_support.h"

namespace {

void CopyExecutable(const std::string& from, const std::string& to) {
  WriteFile(to, ReadFile(from), 0755);
}

// Each launcher, by its installed name, and the pack options that pick it.
struct LauncherCase {
  const char* name;
  bool shared;
  std::vector<std::string> flags;
};
const LauncherCase LAUNCHERS[] = {
    {"keldoran-launcher", false, {}},
    {"keldoran-launcher-shared", true, {"--shared"}},
};

std::vector<std::string> PackArgs(const std::string& tool, const std::string& dir,
                                  const LauncherCase& launcher) {
  std::vector<std::string> args = {tool, "pack", dir + "/s.rex", "-o", dir + "/s"};
  args.insert(args.end(), launcher.flags.begin(), launcher.flags.end());
  return args;
}

TEST(InstalledLayout, CmakeInstallPutsToolLauncherAndManPageWhereTheToolLooks) {
  std::string prefix = TempDir();
  RunResult install = RunProgram({KELDORAN_CMAKE_COMMAND, "--install", KELDORAN_BUILD_DIR,
                                  "--prefix", prefix, "--component", "keldoran"});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  std::string tool = prefix + "/bin/keldoran";
  ASSERT_TRUE(FileExists(tool));
  EXPECT_TRUE(FileExists(prefix + "/share/man/man1/keldoran.1"));
  EXPECT_TRUE(FileExists(prefix + "/share/bash-completion/completions/keldoran"));

  for (const LauncherCase& c : LAUNCHERS) {
    std::string launcher = prefix + "/libexec/keldoran/" + c.name;
    ASSERT_TRUE(FileExists(launcher)) << c.name;
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", "parse arg who\nsay 'hello' who\nreturn 300\n");
    RunResult pack = RunProgram(PackArgs(tool, dir, c));
    ASSERT_EQ(pack.exitStatus, 0) << c.name << ": " << pack.err;
    RunResult run = RunProgram({dir + "/s", "there"});
    EXPECT_EQ(run.out, "hello there\n") << c.name;
    EXPECT_EQ(run.exitStatus, Status8(300)) << c.name;

    // The installed launcher is the one the output was made from: its bytes
    // up to the note appended at its end, but for the offset and size in the
    // note's section header.
    std::vector<uint8_t> output = ReadFile(dir + "/s"), image = ReadFile(launcher);
    RunResult inspect = RunProgram({tool, "inspect", dir + "/s"});
    std::map<std::string, std::string> fields = ReportFields(inspect.out);
    EXPECT_EQ(fields["container found"], "note .keldoran") << c.name;
    ContainerNote note;
    ASSERT_TRUE(NoteIn(image, &note)) << c.name;
    ASSERT_GT(output.size(), image.size()) << c.name;
    long header = static_cast<long>(note.sectionHeaderAt + 0x18);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + header, output.begin())) << c.name;
    EXPECT_TRUE(std::equal(image.begin() + header + 16, image.end(), output.begin() + header + 16))
        << c.name;
    EXPECT_EQ(fields["launcher"].starts_with("shared"), c.shared) << fields["launcher"];
  }
}

TEST(InstalledLayout, TheLauncherNextToTheToolComesFirst) {
  for (const LauncherCase& c : LAUNCHERS) {
    std::string root = TempDir();
    mkdir((root + "/bin").c_str(), 0755);
    mkdir((root + "/libexec").c_str(), 0755);
    mkdir((root + "/libexec/keldoran").c_str(), 0755);
    CopyExecutable(PackerPath(), root + "/bin/keldoran");
    CopyExecutable(LauncherPath(c.shared), root + "/libexec/keldoran/" + c.name);
    // Not a launcher at all: the tool must pick it and say so.
    WriteFile(root + "/bin/" + c.name, "not a launcher", 0755);

    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", "return 0\n");
    RunResult run = RunProgram(PackArgs(root + "/bin/keldoran", dir, c));
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_NE(run.err.find("cannot use the launcher " + root + "/bin/" + c.name), std::string::npos)
        << run.err;

    // Without it, the one in libexec is taken.
    ASSERT_EQ(unlink((root + "/bin/" + c.name).c_str()), 0);
    run = RunProgram(PackArgs(root + "/bin/keldoran", dir, c));
    EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_EQ(RunProgram({dir + "/s"}).exitStatus, 0) << c.name;
    // Made from the launcher of its kind.
    EXPECT_TRUE(PackedFrom(LauncherImage(c.shared), ReadFile(dir + "/s"))) << c.name;
  }
}

TEST(InstalledLayout, AToolWithoutALauncherSaysWhereItLooked) {
  std::string root = TempDir();
  mkdir((root + "/bin").c_str(), 0755);
  CopyExecutable(PackerPath(), root + "/bin/keldoran");
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");

  for (const LauncherCase& c : LAUNCHERS) {
    RunResult run = RunProgram(PackArgs(root + "/bin/keldoran", dir, c));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "keldoran: cannot find " + std::string(c.name) + " (looked for " + root +
                           "/bin/" + c.name + " and " + root + "/bin/../libexec/keldoran/" +
                           c.name + "); name one with --launcher\n");
    EXPECT_FALSE(FileExists(dir + "/s"));
  }

  // --launcher still works for such a tool.
  RunResult run = RunProgram({root + "/bin/keldoran", "pack", dir + "/s.rex", "-o", dir + "/s",
                              "--launcher", LauncherPath()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
