// keldoran pack refuses, with one line and status 1 and without writing
// anything: scripts Regina must not see or rejects, outputs that would
// overwrite the script or the launcher, what cannot be read or written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "tests/tool_test_support.h"

namespace {

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The failure line that the tool itself writes: the last one.
std::string LastLine(const std::string& text) {
  std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  size_t newline = body.rfind('\n');
  return newline == std::string::npos ? body : body.substr(newline + 1);
}

// Expects a refusal of the pack whose line holds reason, and that the
// folder holds what it held before.
void ExpectRefused(const RunResult& run, const std::string& reason, const std::string& folder,
                   const std::vector<std::string>& before, const std::string& what) {
  EXPECT_EQ(run.exitStatus, 1) << what;
  EXPECT_EQ(run.out, "") << what;
  EXPECT_TRUE(LastLine(run.err).starts_with("keldoran: ")) << what << ": " << run.err;
  EXPECT_NE(LastLine(run.err).find(reason), std::string::npos) << what << ": " << run.err;
  EXPECT_EQ(FolderEntries(folder), before) << what;
}

TEST(PackRefusal, AScriptWithoutAClauseNeverReachesRegina) {
  const char* sources[] = {
      "",
      "  \n\t\r\n",
      ";;; ;\n",
      "/* a comment /* nested */ */ ; /* another */\n",
      "#!/usr/bin/env keldoran\n",
  };
  for (const char* source : sources) {
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", source);
    std::vector<std::string> before = FolderEntries(dir);
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", dir + "/s"});
    ExpectRefused(run, "holds no REXX clause", dir, before, Format("source \"%s\"", source));
    EXPECT_EQ(CountLines(run.err), 1) << source;
    EXPECT_EQ(run.signal, 0) << source;
  }
}

TEST(PackRefusal, ASyntaxErrorIsReportedWithItsLineAndNothingIsWritten) {
  struct Case {
    const char* source;
    int line;
  };
  const Case cases[] = {
      {"say 1\nsay 2\nsay \"abc\n", 3},        // unmatched quote
      {"say 1\n/* open comment\nsay 2\n", 2},  // unterminated comment
      {"a = 1\nb = 2 +* 3\n", 2},              // invalid expression
      {"say 1\nsay 2\nend\n", 3},              // END without DO
      {"say 1\n\nif then say 2\n", 3},         // reported by the parser
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/bad.rex", c.source);
    for (const char* flag : {"--plain", "--tokenised"}) {
      std::vector<std::string> before = FolderEntries(dir);
      RunResult run = RunTool({"pack", dir + "/bad.rex", flag, "-o", dir + "/bad"});
      ExpectRefused(run, "nothing written", dir, before, c.source);
      // Regina's own message first, naming the script and the line.
      EXPECT_NE(run.err.find("Error "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(dir + "/bad.rex"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(Format("line %d", c.line)), std::string::npos) << run.err;
      EXPECT_EQ(run.signal, 0) << c.source;
    }
  }
}

TEST(PackRefusal, TheScriptIsNeverOverwrittenWhateverNameLeadsToIt) {
  std::string dir = TempDir();
  WriteFile(dir + "/tool", "return 3\n");
  ASSERT_EQ(link((dir + "/tool").c_str(), (dir + "/tool-link").c_str()), 0);
  ASSERT_EQ(symlink("tool", (dir + "/tool-symlink").c_str()), 0);
  std::vector<std::string> before = FolderEntries(dir);

  struct Case {
    std::vector<std::string> args;
    std::string folder;  // the current folder, "" for the test's
  };
  const Case cases[] = {
      {{"pack", dir + "/tool", "-o", dir + "/tool"}, ""},
      {{"pack", dir + "/tool", "-o", dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/tool"}, ""},
      {{"pack", dir + "/tool", "-o", dir + "/tool-link"}, ""},
      {{"pack", dir + "/tool", "-o", dir + "/tool-symlink"}, ""},
      {{"pack", "tool"}, dir},  // the default output is the script's own name
  };
  for (const Case& c : cases) {
    RunResult run = RunTool(c.args, c.folder);
    ExpectRefused(run, "refusing to overwrite the script", dir, before, c.args.back());
    EXPECT_EQ(ReadFile(dir + "/tool"), Bytes("return 3\n"));
  }
}

TEST(PackRefusal, TheLauncherIsNeverOverwritten) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  std::string launcher = dir + "/launcher";
  WriteFile(launcher, ReadFile(LauncherPath()), 0755);
  ASSERT_EQ(link(launcher.c_str(), (dir + "/launcher-link").c_str()), 0);
  std::vector<std::string> before = FolderEntries(dir);
  std::vector<uint8_t> launcherBytes = ReadFile(launcher);

  for (std::string output : {launcher, dir + "/launcher-link", dir + "/./launcher"}) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "--launcher", launcher, "-o", output});
    ExpectRefused(run, "refusing to overwrite the launcher", dir, before, output);
    EXPECT_EQ(ReadFile(launcher), launcherBytes);
  }
}

// A tool of its own with every launcher it may copy beside it, so that a
// refusal that fails overwrites nothing of the build's.
TEST(PackRefusal, NoLauncherTheToolCopiesIsOverwritten) {
  std::string dir = TempDir();
  std::string tool = dir + "/keldoran";
  WriteFile(tool, ReadFile(PackerPath()), 0755);
  std::string own = dir + "/keldoran-launcher";
  std::string shared = dir + "/keldoran-launcher-shared";
  std::string target = dir + "/targets/other/keldoran-launcher";
  std::string named = dir + "/mine";
  ASSERT_EQ(mkdir((dir + "/targets").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/targets/other").c_str(), 0755), 0);
  for (const std::string& path : {own, target, named})
    WriteFile(path, ReadFile(LauncherPath()), 0755);
  WriteFile(shared, ReadFile(LauncherPath(true)), 0755);
  ASSERT_EQ(symlink(shared.c_str(), (dir + "/shared-link").c_str()), 0);
  WriteFile(dir + "/s.rex", "return 0\n");
  std::vector<std::string> before = FolderEntries(dir);
  std::vector<uint8_t> ownBytes = ReadFile(own), sharedBytes = ReadFile(shared);

  struct Case {
    std::vector<std::string> options;
    std::string output;
  };
  const Case cases[] = {
      // The shared launcher while packing with the self-contained one, and the reverse.
      {{}, shared},
      {{"--shared"}, own},
      // Under another name: a symlink, a path with a dot.
      {{}, dir + "/shared-link"},
      {{"--shared"}, dir + "/./keldoran-launcher"},
      // A target's launcher while packing for this machine.
      {{}, target},
      {{"--target", "other"}, own},
      // The one --launcher names, while the installed ones are beside it.
      {{"--launcher", named}, named},
      {{"--launcher", named}, shared},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {tool, "pack", dir + "/s.rex", "-o", c.output};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    RunResult run = RunProgram(argv);
    std::string what = c.output + (c.options.empty() ? "" : " with " + c.options[0]);
    ExpectRefused(run, "refusing to overwrite the launcher", dir, before, what);
    EXPECT_EQ(ReadFile(own), ownBytes) << what;
    EXPECT_EQ(ReadFile(shared), sharedBytes) << what;
    EXPECT_EQ(ReadFile(target), ownBytes) << what;
  }
  // Any other name is written.
  RunResult run = RunProgram({tool, "pack", dir + "/s.rex", "-o", dir + "/s"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

TEST(PackRefusal, AScriptThatCannotBeReadIsReported) {
  std::string dir = TempDir();
  mkdir((dir + "/folder.rex").c_str(), 0755);
  // Too large to pack: a sparse file, so nothing of that size is stored.
  std::string huge = dir + "/huge.rex";
  WriteFile(huge, "say 1\n");
  ASSERT_EQ(truncate(huge.c_str(), 0x80000000LL), 0);
  std::vector<std::string> before = FolderEntries(dir);

  struct Case {
    std::string script;
    std::string reason;
  };
  const Case cases[] = {
      {dir + "/missing.rex", "No such file or directory"},
      {dir + "/folder.rex", "Is a directory"},
      {huge, "larger than 2147483647 bytes"},
  };
  for (const Case& c : cases) {
    RunResult run = RunTool({"pack", c.script, "-o", dir + "/out"});
    ExpectRefused(run, "cannot read the script " + c.script + ": " + c.reason, dir, before,
                  c.script);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
  }
}

TEST(PackRefusal, AFolderThatCannotBeWrittenIsReported) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  WriteFile(dir + "/plain-file", "x");
  std::vector<std::string> before = FolderEntries(dir);

  struct Case {
    std::string folder;
    std::string reason;
  };
  const Case cases[] = {
      {dir + "/missing", "No such file or directory"},
      {dir + "/plain-file", "Not a directory"},
  };
  for (const Case& c : cases) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", c.folder + "/out"});
    ExpectRefused(run, "cannot create a file in " + c.folder + ": " + c.reason, dir, before,
                  c.folder);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
  }
}

TEST(PackRefusal, AFolderWithoutWritePermissionIsReported) {
  // Permissions bind everyone but root, so root runs the tool as nobody.
  std::vector<std::string> argv;
  if (geteuid() == 0)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  // Everything the tool reads lies where that user can reach it, wherever
  // the build folder is.
  std::string dir = TempDir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  WriteFile(dir + "/keldoran", ReadFile(PackerPath()), 0755);
  WriteFile(dir + "/keldoran-launcher", ReadFile(LauncherPath()), 0755);
  WriteFile(dir + "/s.rex", "return 0\n");
  std::string locked = dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

  argv.insert(argv.end(), {dir + "/keldoran", "pack", dir + "/s.rex", "-o", locked + "/out"});
  RunResult run = RunProgram(argv);
  ExpectRefused(run, "cannot create a file in " + locked + ": Permission denied", locked, {},
                "locked folder");
}

TEST(PackRefusal, ALauncherThatIsNotOneIsReported) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  // The launcher's ELF image without the note that holds its container.
  WriteFile(dir + "/bare-elf", LauncherWithoutNote(), 0755);
  std::vector<std::string> before = FolderEntries(dir);

  struct Case {
    std::string launcher;
    std::string reason;
  };
  const Case cases[] = {
      {dir + "/missing", "No such file or directory"},
      {dir + "/s.rex", "not a keldoran launcher"},
      {dir + "/bare-elf", "not a keldoran launcher"},
  };
  for (const Case& c : cases) {
    RunResult run = RunTool({"pack", dir + "/s.rex", "--launcher", c.launcher, "-o", dir + "/o"});
    ExpectRefused(run, "cannot use the launcher " + c.launcher + ": " + c.reason, dir, before,
                  c.launcher);
  }
}

}  // namespace
