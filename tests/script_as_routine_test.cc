// A routine that calls the program's own file back finds the script itself,
// as regina finds the script's file on REGINA_MACROS: the packed file runs
// as `regina MAIN.rex` does, with both launchers, from the one copy of the
// script it carries. A tokenised script is an image, which Regina runs only
// as the main program: such a call is warned of and fails as a routine
// that is not there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launcher/launcher.h"
#include "tests/tool_test_support.h"

namespace {

struct Case {
  const char* name;
  TwoWayProgram program;
};

// The script answers as a function when parse source says it was called.
const char MAIN[] =
    "parse source . how .\n"
    "if how == 'FUNCTION' then return 'MAIN as a function, arg' arg(1)\n"
    "say HELPER()\n"
    "exit 0\n";

std::vector<Case> Cases() {
  return {
      {"a routine calls the script by its name",
       {.mainName = "MAIN.rex",
        .main = MAIN,
        .routines = {{"HELPER.rex", "return \"helper got:\" MAIN(42)\n"}}}},
      {"a routine calls it by a string with its suffix, as a subroutine",
       {.mainName = "MAIN.rex",
        .main = "parse source . how me\n"
                "if how == 'SUBROUTINE' then do\n"
                "  say 'main as' how 'from' me 'with' arg(1) 'x is' x\n"
                "  say 'its first line:' sourceline(1)\n"
                "  return 'back'\n"
                "end\n"
                "x = 'set in main'\n"
                "call HELPER\n"
                "say 'helper said' result 'x is' x\n"
                "exit 3\n",
        .routines = {{"HELPER.rex", "call 'MAIN.rex' 7\nreturn result\n"}}}},
      {"recursion through the script and a routine",
       {.mainName = "COUNT.cmd",
        .main = "parse source . how .\n"
                "n = arg(1)\n"
                "if how == 'COMMAND' then do; say DOWN(3); exit 0; end\n"
                "if n <= 0 then return 'done'\n"
                "return n DOWN(n - 1)\n",
        .routines = {{"DOWN.rex", "return COUNT(arg(1))\n"}}}},
      {"an error inside the script called as a routine",
       {.mainName = "MAIN.rex",
        .main = "parse source . how .\n"
                "if how == 'FUNCTION' then return 1 / arg(1)\n"
                "say HELPER()\n"
                "exit 0\n",
        .routines = {{"HELPER.rex", "return MAIN(0)\n"}}}},
  };
}

TEST(ScriptAsRoutine, ARoutineThatCallsTheScriptRunsAsUnderRegina) {
  for (const Case& c : Cases()) {
    for (bool shared : {false, true}) {
      std::string name = std::string(c.name) + (shared ? ", shared" : "");
      TwoWayRuns runs = RunTwoWays(c.program, shared);
      ASSERT_EQ(runs.pack.exitStatus, 0) << name << ": " << runs.pack.err;
      EXPECT_EQ(runs.pack.err, "") << name;
      EXPECT_NE(runs.regina.out + runs.regina.err, "") << name;
      EXPECT_EQ(runs.packed.out, runs.regina.out) << name;
      EXPECT_EQ(runs.packed.err, runs.regina.err) << name;
      // An error inside the routine ends regina's run with its own status;
      // the launcher's is EXIT_REXX_FAILED then.
      int expected = runs.regina.err.empty() ? runs.regina.exitStatus : Status8(EXIT_REXX_FAILED);
      EXPECT_EQ(runs.packed.exitStatus, expected) << name;
    }
  }
}

// The script is stored once: the file carries its name, not its text again.
TEST(ScriptAsRoutine, TheScriptIsStoredOnce) {
  std::string dir = TempDir();
  std::string big = "/* " + std::string(20000, 'x') + " */\nsay HELPER()\nexit 0\n";
  WriteFile(dir + "/MAIN.rex", big);
  WriteFile(dir + "/HELPER.rex", "return 1\n");
  ASSERT_EQ(RunTool({"pack", "--plain", "MAIN.rex", "-o", "alone"}, dir).exitStatus, 0);
  ASSERT_EQ(RunTool({"pack", "--plain", "MAIN.rex", "HELPER.rex", "-o", "both"}, dir).exitStatus,
            0);
  off_t alone = static_cast<off_t>(ReadFile(dir + "/alone").size());
  off_t both = static_cast<off_t>(ReadFile(dir + "/both").size());
  EXPECT_LT(both - alone, 200) << "the script's text came in twice";
  RunResult inspect = RunTool({"inspect", dir + "/both"});
  EXPECT_EQ(ReportFields(inspect.out)["script as a routine"], "MAIN.rex") << inspect.out;
  EXPECT_EQ(ReportFields(inspect.out)["routines"], "1");
}

// Regina takes a file that it opens for a routine as source text: an image
// would be read as a program of garbage. A tokenised file does not serve
// the script; pack says so, and the call fails as any missing routine does.
TEST(ScriptAsRoutine, ATokenisedScriptIsNoRoutine) {
  for (bool shared : {false, true}) {
    TwoWayProgram program = Cases()[0].program;
    program.packFlags = {"--tokenised"};
    TwoWayRuns runs = RunTwoWays(program, shared);
    ASSERT_EQ(runs.pack.exitStatus, 0) << runs.pack.err;
    EXPECT_NE(runs.pack.err.find("HELPER.rex calls MAIN, the script itself, but Regina runs a "
                                 "tokenised image only as the main program"),
              std::string::npos)
        << runs.pack.err;
    EXPECT_EQ(runs.packed.out, "");
    EXPECT_NE(runs.packed.err.find("Error 43.1: Could not find routine \"MAIN\""),
              std::string::npos)
        << runs.packed.err;
    EXPECT_EQ(runs.packed.exitStatus, Status8(EXIT_REXX_FAILED));
  }
}

// Packing the script again as a routine, or another file of its name in
// any case, is refused: a call of that name finds the script.
TEST(ScriptAsRoutine, ARoutineOfTheScriptsNameIsRefused) {
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Refusal refusals[] = {
      {"the script itself", {"pack", "MAIN.rex", "MAIN.rex"}, "is the script itself"},
      {"another file of its name",
       {"pack", "MAIN.rex", "sub/MAIN.rex"},
       "has the name of the script"},
      {"another file of its name in another case",
       {"pack", "MAIN.rex", "sub/main.REX"},
       "has the name of the script"},
  };
  for (const Refusal& r : refusals) {
    std::string dir = TempDir();
    mkdir((dir + "/sub").c_str(), 0755);
    WriteFile(dir + "/MAIN.rex", MAIN);
    WriteFile(dir + "/sub/MAIN.rex", "return 1\n");
    WriteFile(dir + "/sub/main.REX", "return 1\n");
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"-o", "out"});
    RunResult run = RunTool(args, dir);
    EXPECT_EQ(run.exitStatus, 1) << r.name;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << r.name << ": " << run.err;
    EXPECT_FALSE(FileExists(dir + "/out")) << r.name;
  }
}

}  // namespace
