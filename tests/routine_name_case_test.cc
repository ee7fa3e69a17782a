// Packed routines are found whatever the case of their names and suffixes,
// as a folder of OS/2 answered: the packed file runs as regina does with
// the files renamed to what each call asks for (or REGINA_SUFFIXES set),
// with both launchers. An exact name comes first; files on disk keep
// Linux's rules; two routines whose names differ only in case are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "tests/tool_test_support.h"

namespace {

// A routine that shows how it was called and reads its own file back.
const char SHOW[] =
    "parse source . how me\n"
    "say 'routine' how me 'arg' arg(1)\n"
    "say ' its first line:' linein(me, 1)\n"
    "call stream me, 'c', 'close'\n"
    "return arg(1) * 2\n";

struct Case {
  const char* name;
  TwoWayProgram program;
};

const Case CASES[] = {
    {"Mixed.CMD by a symbol and by a string",
     {.main = "say Mixed(1)\ncall 'mixed' 2\nsay result\nsay MIXED(3)\nexit 0\n",
      .routines = {{"Mixed.CMD", SHOW}},
      .reginaNames = {{"Mixed.CMD", {"MIXED.cmd", "mixed.cmd"}}}}},
    {"lower.cmd by a symbol and by a string in another case",
     {.main = "call lower 1\nsay result\nsay 'LoWeR'(2)\nsay 'lower.cmd'(3)\nexit 0\n",
      .routines = {{"lower.cmd", SHOW}},
      .reginaNames = {{"lower.cmd", {"LOWER.cmd", "LoWeR.cmd", "lower.cmd"}}}}},
    {"UPPER.REX by a symbol, REGINA_SUFFIXES=.REX for regina",
     {.main = "say upper(4)\ncall UPPER 5\nsay result\nexit 0\n",
      .routines = {{"UPPER.REX", SHOW}},
      .reginaEnv = {"REGINA_SUFFIXES=.REX"}}},
    {"routines of several cases calling each other",
     {.main = "say Outer(1)\nexit 0\n",
      .routines = {{"Outer.Cmd", "return 'outer' inner(arg(1))\n"},
                   {"INNER.cmd", "return 'inner' 'Leaf'(arg(1))\n"},
                   {"leaf.CMD", "return 'leaf' arg(1)\n"}},
      .reginaNames = {{"Outer.Cmd", {"OUTER.cmd"}},
                      {"INNER.cmd", {"INNER.cmd"}},
                      {"leaf.CMD", {"Leaf.cmd"}}}}},
};

TEST(RoutineNameCase, RoutinesAreFoundInAnyCaseAsRenamedFilesAreByRegina) {
  for (const Case& c : CASES) {
    for (bool shared : {false, true}) {
      std::string name = std::string(c.name) + (shared ? ", shared" : "");
      TwoWayRuns runs = RunTwoWays(c.program, shared);
      ASSERT_EQ(runs.pack.exitStatus, 0) << name << ": " << runs.pack.err;
      EXPECT_NE(runs.regina.out, "") << name;
      EXPECT_EQ(runs.regina.err, "") << name;
      EXPECT_EQ(runs.packed.out, runs.regina.out) << name;
      EXPECT_EQ(runs.packed.err, runs.regina.err) << name;
      EXPECT_EQ(runs.packed.exitStatus, runs.regina.exitStatus) << name;
    }
  }
}

// A file on disk is found as Linux finds it: a packed file that serves
// routines in any case still finds only what regina finds on REGINA_MACROS.
TEST(RoutineNameCase, FilesOnDiskKeepLinuxsRules) {
  std::string dir = TempDir();
  std::string disk = dir + "/disk";
  mkdir(disk.c_str(), 0755);
  WriteFile(dir + "/main.rex",
            "say Packed()\n"
            "say 'odd'()\n"
            "say ODD()\n"
            "exit 0\n");
  WriteFile(dir + "/packed.cmd", "return 'packed'\n");
  WriteFile(disk + "/odd.cmd", "return 'odd on disk'\n");
  WriteFile(disk + "/PACKED.cmd", "return 'packed on disk'\n");
  for (bool shared : {false, true}) {
    std::vector<std::string> args = {"pack", "main.rex", "packed.cmd", "-o", "out"};
    if (shared)
      args.push_back("--shared");
    ASSERT_EQ(RunTool(args, dir).exitStatus, 0);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "REGINA_MACROS=" + disk};
    RunResult run = RunProgram({dir + "/out"}, &env);
    // The packed routine comes first; odd.cmd is found by its own case only.
    EXPECT_EQ(run.out, "packed\nodd on disk\n") << shared;
    EXPECT_NE(run.err.find("Could not find routine \"ODD\""), std::string::npos) << run.err;
    // regina finds the same file on disk, and not for ODD (its default
    // environment, the shell, then takes ODD for a command).
    RunResult regina = RunProgram({"/usr/bin/regina", dir + "/main.rex"}, &env);
    EXPECT_EQ(regina.out.substr(0, 27), "packed on disk\nodd on disk\n");
    EXPECT_EQ(regina.out.find("odd on disk", 27), std::string::npos) << regina.out;
  }
}

// The very name first, then one that differs only in case; nothing else.
TEST(RoutineNameCase, AnExactNameComesFirst) {
  const uint8_t text[] = {'x'};
  const RoutineFile routines[] = {{"Foo.CMD", text}, {"FOO.cmd", text}, {"bar", text}};
  struct Lookup {
    const char* name;
    const RoutineFile* found;
  };
  const Lookup lookups[] = {
      {"FOO.cmd", &routines[1]}, {"Foo.CMD", &routines[0]}, {"foo.cmd", &routines[0]},
      {"BAR", &routines[2]},     {"bar", &routines[2]},     {"bar.cmd", nullptr},
      {"FOO", nullptr},          {"Foo.CM", nullptr},       {"", nullptr},
  };
  for (const Lookup& l : lookups)
    EXPECT_EQ(FindRoutineFile(routines, l.name), l.found) << l.name;
}

TEST(RoutineNameCase, NamesThatDifferOnlyInCaseAreRefused) {
  const std::vector<std::string> pairs[] = {
      {"Foo.cmd", "foo.cmd"},
      {"a/IsISIN.CMD", "b/isisin.cmd"},
      {"W.cmd", "sub/w.CMD"},
  };
  for (const std::vector<std::string>& pair : pairs) {
    std::string dir = TempDir();
    for (const char* folder : {"/a", "/b", "/sub", "/out"})
      mkdir((dir + folder).c_str(), 0755);
    WriteFile(dir + "/main.rex", "exit 0\n");
    for (const std::string& file : pair)
      WriteFile(dir + "/" + file, "return 1\n");
    std::vector<std::string> args = {"pack", "main.rex", pair[0], pair[1], "-o", "out/prog"};
    RunResult run = RunTool(args, dir);
    EXPECT_EQ(run.exitStatus, 1) << pair[0];
    EXPECT_NE(run.err.find("differ only in case"), std::string::npos) << run.err;
    EXPECT_EQ(FolderEntries(dir + "/out"), std::vector<std::string>{}) << pair[0];
  }
}

}  // namespace
