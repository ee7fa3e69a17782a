// What the harness adds for the keyboard and the screen: text on standard
// input, a pseudo-terminal with keys typed at it, and environments that
// set or remove a variable. On scripts that use nothing of RexxUtil the two
// sides must agree there too.

#include <gtest/gtest.h>

#include "tests/rexxutil_oracle.h"

namespace {

TEST(RexxUtilHarness, InputIsPipedToBothSides) {
  OracleCase c = {"two lines piped", "parse pull a; parse pull b; say b a; exit 0\n"};
  c.input = "first\nsecond\n";
  OracleRuns runs = RunBoth(c);
  EXPECT_EQ(runs.regina.out, "second first\n");
  EXPECT_EQ(runs.packed.out, runs.regina.out);
}

TEST(RexxUtilHarness, InspectionFollowsTheProgram) {
  OracleCase c = {"file left behind", "call lineout 'out.txt', 'written'; say 'said'; exit 3\n"};
  c.inspect = "cat out.txt";
  OracleRuns runs = RunBoth(c);
  EXPECT_EQ(runs.regina.out, "said\nwritten\n");
  EXPECT_EQ(runs.regina.exitStatus, 3);
  ExpectSameAsRegina(c);
}

TEST(RexxUtilHarness, EnvironmentEntriesReplaceAndRemove) {
  const OracleCase c = {
      "variables", "say value('KDH_A',, 'ENVIRONMENT')'/'value('HOME',, 'ENVIRONMENT'); exit 0\n"};
  OracleRuns runs = RunBoth(c, {"KDH_A=1", "KDH_A=2", "HOME"});
  EXPECT_EQ(runs.regina.out, "2/\n");
  EXPECT_EQ(runs.packed.out, runs.regina.out);
}

TEST(RexxUtilHarness, TerminalCarriesOutputAndErrors) {
  const OracleCase c = {"on a terminal",
                        "say 'tty' \\= ''; call lineout 'stderr', 'err'; x = substr()\n"};
  OracleRuns runs = RunBothOnTerminal(c, {});
  EXPECT_EQ(runs.regina.out.rfind("1\r\nerr\r\n", 0), 0u) << runs.regina.out;
  EXPECT_NE(runs.regina.out.find("Error 40 running"), std::string::npos) << runs.regina.out;
  EXPECT_EQ(runs.regina.exitStatus, Status8(-40));
  ExpectSameAsReginaOnTerminal(c, {});
}

TEST(RexxUtilHarness, TerminalSizeAndKeysReachTheProgram) {
  // stty reports the window size; the shell's read with stty -icanon waits
  // for one typed key.
  const OracleCase c = {"stty",
                        "address system 'stty size; stty -icanon min 1; "
                        "dd bs=1 count=1 2>/dev/null | od -An -c'\nexit 0\n"};
  OracleTerminal terminal = {.rows = 30, .cols = 100, .keys = "k"};
  OracleRuns runs = RunBothOnTerminal(c, terminal);
  EXPECT_EQ(runs.regina.out, "30 100\r\nk   k\r\n") << runs.regina.out;
  EXPECT_EQ(runs.packed.out, runs.regina.out);
}

}  // namespace
