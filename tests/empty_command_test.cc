// An empty or blank command sent to CMD, the packed file's environment,
// sets RC 0 and runs and writes nothing, as the shell does for regina,
// whose default environment it is: both launchers run each program as
// regina does. OS/2 scripts send such commands whenever they write a
// function call as a statement. Every other command behaves as before.

#include <gtest/gtest.h>

#include "tests/tool_test_support.h"

namespace {

struct Case {
  const char* name;
  TwoWayProgram program;
};

const Case CASES[] = {
    // The default environment: CMD in the packed file, the shell under regina.
    {"function calls written as statements",
     {.main = "Nothing()\n"
              "say 'rc' rc\n"
              "Nothing() || '   '\n"
              "say 'rc' rc\n"
              "'' /* a literal */\n"
              "say 'rc' rc\n"
              "'09'x\n"
              "say 'rc' rc\n"
              "exit 0\n"
              "Nothing: return ''\n",
      .reginaMain = ""}},
    {"conditions are not raised and nothing is traced",
     {.main = "call on failure name failed\n"
              "signal on error\n"
              "trace normal\n"
              "''\n"
              "say 'rc' rc\n"
              "trace commands\n"
              "' '\n"
              "say 'rc' rc\n"
              "exit 0\n"
              "failed: say 'failure' rc; return\n"
              "error: say 'error' rc; exit 1\n"}},
    // ADDRESS CMD named: regina's shell stands in for what OS/2's CMD did.
    {"ADDRESS CMD, with its output and input redirected",
     {.main = "address cmd ''\n"
              "say 'rc' rc\n"
              "address cmd '  ' with output stem out.\n"
              "say 'rc' rc 'lines' out.0\n"
              "in.0 = 1; in.1 = 'into nothing'\n"
              "address cmd '' with input stem in. output stem out.\n"
              "say 'rc' rc 'lines' out.0\n"
              "exit 0\n",
      .reginaMain = "address system ''\n"
                    "say 'rc' rc\n"
                    "address system '  ' with output stem out.\n"
                    "say 'rc' rc 'lines' out.0\n"
                    "in.0 = 1; in.1 = 'into nothing'\n"
                    "address system '' with input stem in. output stem out.\n"
                    "say 'rc' rc 'lines' out.0\n"
                    "exit 0\n"}},
    // Both sides send the same commands to CMD.
    {"every other command as before",
     {.main = "address cmd 'echo  one   two'\n"
              "say 'rc' rc\n"
              "address cmd 'false'\n"
              "say 'rc' rc\n"
              "address cmd 'no-such-program-here'\n"
              "say 'rc' rc\n"
              "address cmd 'printf' '%s.' 'x'\n"
              "say 'rc' rc\n"
              "address cmd 'echo captured' with output stem out.\n"
              "say 'rc' rc out.0 out.1\n"
              "exit 0\n"}},
};

TEST(EmptyCommand, AnEmptyCommandRunsNothingAndOthersRunAsBefore) {
  for (const Case& c : CASES) {
    for (bool shared : {false, true}) {
      std::string name = std::string(c.name) + (shared ? ", shared" : "");
      TwoWayRuns runs = RunTwoWays(c.program, shared);
      ASSERT_EQ(runs.pack.exitStatus, 0) << name << ": " << runs.pack.err;
      EXPECT_NE(runs.regina.out, "") << name;
      EXPECT_EQ(runs.packed.out, runs.regina.out) << name;
      EXPECT_EQ(runs.packed.err, runs.regina.err) << name;
      EXPECT_EQ(runs.packed.exitStatus, runs.regina.exitStatus) << name;
    }
  }
}

}  // namespace
