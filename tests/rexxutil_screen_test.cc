// SysCls, SysCurPos, SysCurState, SysTextScreenSize and SysTextScreenRead
// held to regina with Debian's RexxUtil: the bytes each writes for a
// terminal type, compared where standard output is a pipe (the strings are
// written there too) and on a pseudo-terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/rexxutil_oracle.h"

namespace {

// A script that loads RexxUtil, runs body and ends with exit 0.
std::string Script(const std::string& body) {
  return std::string(LOAD_REXXUTIL) + body + "exit 0\n";
}

// The environment of a terminal of type term (nullptr: TERM unset), with
// nothing else that the terminal library looks at.
std::vector<std::string> TerminalEnv(const char* term) {
  return {term != nullptr ? std::string("TERM=") + term : "TERM", "TERMINFO", "TERMINFO_DIRS",
          "TERMCAP", "HOME=/nonexistent"};
}

struct TermCase {
  OracleCase c;
  const char* term;
};

// SysCls: the clear string, even into a pipe; its result; arguments
// ignored.
const TermCase CLS_CASES[] = {
    {{"xterm", Script("say 'a'; say '['SysCls()']'; say '['SysCls(1, 'x')']'\n")}, "xterm"},
    {{"xterm-256color", Script("say '['SysCls()']'\n")}, "xterm-256color"},
    {{"screen", Script("say '['SysCls()']'; call SysCls; say result\n")}, "screen"},
    {{"tmux-256color", Script("say '['SysCls()']'\n")}, "tmux-256color"},
    {{"linux", Script("say '['SysCls()']'\n")}, "linux"},
    {{"rxvt", Script("say '['SysCls()']'\n")}, "rxvt"},
    {{"vt220", Script("say '['SysCls()']'\n")}, "vt220"},
    // The padding is written as it stands.
    {{"vt100 padding", Script("say '['SysCls()']'\n")}, "vt100"},
    // No clear capability: 1 and nothing written (the original crashes on
    // a second call, so these make one).
    {{"dumb", Script("say '['SysCls()']'\n")}, "dumb"},
    {{"unknown type", Script("say '['SysCls()']'\n")}, "kd-no-such-terminal"},
    {{"empty TERM", Script("say '['SysCls()']'\n")}, ""},
    {{"unset TERM", Script("say '['SysCls()']'\n")}, nullptr},
    {{"uppercase name", Script("say '['SysCls()']'\n")}, "XTERM"},
    {{"name with a slash", Script("say '['SysCls()']'\n")}, "x/../xterm"},
};

TEST(RexxUtilScreen, SysClsWritesTheClearString) {
  for (const TermCase& t : CLS_CASES)
    ExpectSameAsRegina(t.c, TerminalEnv(t.term));
}

const char POSITIONS[] =
    "say '['SysCurPos(1, 1)']'\n"
    "say '['SysCurPos(3, 5)']'\n"
    "say '['SysCurPos(0, 0)']'\n"
    "say '['SysCurPos('x', 2)']'\n"
    "say '['SysCurPos(' 2 ', '3x')']'\n"
    "say '['SysCurPos(-5, 7)']'\n"
    "say '['SysCurPos(1000, 20000)']'\n"
    "say '['SysCurPos(, 3)']'\n"
    "say '['SysCurPos(2.9, '1e1')']'\n";

// SysCurPos: the move for row-1, col-1 (numbers as atoi reads them), result
// "0 0"; wrong argument counts are error 40.
const TermCase CURPOS_CASES[] = {
    {{"xterm positions", Script(POSITIONS)}, "xterm"},
    {{"vt100 positions with padding", Script(POSITIONS)}, "vt100"},
    {{"screen positions", Script(POSITIONS)}, "screen"},
    {{"no cursor address", Script("say '['SysCurPos(2, 2)']'\n")}, "dumb"},
    {{"one argument", Script("say 'before'\nsay SysCurPos(1)\n")}, "xterm"},
    {{"three arguments", Script("say SysCurPos(1, 2, 3)\n")}, "xterm"},
    {{"second omitted", Script("say SysCurPos(2, )\n")}, "xterm"},
    {{"beyond a C int", Script("say SysCurPos(2147483648, 1)\n"
                               "say SysCurPos(-2147483648, 9000000000000000000)\n")},
     "xterm"},
    {{"error trapped",
      Script("signal on syntax\ncall SysCurPos 1\nsyntax: say rc condition('D')\n")},
     "xterm"},
};

TEST(RexxUtilScreen, SysCurPosMovesTheCursor) {
  for (const TermCase& t : CURPOS_CASES)
    ExpectSameAsRegina(t.c, TerminalEnv(t.term));
}

// SysCurState writes cursor-invisible for OFF in any case, cursor-normal
// for anything else. Its result is not compared: the original leaves its
// 256 NULs there.
const TermCase CURSTATE_CASES[] = {
    {{"xterm", Script("call SysCurState 'off'; say 1; call SysCurState 'OFF'; say 2\n"
                      "call SysCurState 'on'; say 3; call SysCurState ''; say 4\n"
                      "call SysCurState 'offx'; say 5\n")},
     "xterm"},
    {{"linux", Script("call SysCurState 'Off'; say; call SysCurState 'on'; say\n")}, "linux"},
    {{"screen", Script("call SysCurState 'off'; say; call SysCurState 'x'; say\n")}, "screen"},
    {{"no arguments", Script("say 'a'; call SysCurState\n")}, "xterm"},
    {{"two arguments", Script("call SysCurState 'on', 'x'\n")}, "xterm"},
    {{"both omitted", Script("r = SysCurState(, )\n")}, "xterm"},
};

TEST(RexxUtilScreen, SysCurStateShowsAndHidesTheCursor) {
  for (const TermCase& t : CURSTATE_CASES)
    ExpectSameAsRegina(t.c, TerminalEnv(t.term));
}

// Where the original crashes or returns garbage: a second call on a
// terminal without the capability, SysCurPos without arguments, the result
// of SysCurState, and the upper-cased argument that it writes for a
// terminal without the strings.
TEST(RexxUtilScreen, CallsThatCrashTheOriginalAnswerPlainly) {
  const OracleCase repeated = {
      "repeated calls without the capabilities",
      Script("say SysCls(); say SysCls()\n"
             "say SysCurPos(1, 1); say SysCurPos(2, 2)\n"
             "say '['SysCurState('off')']'; say '['SysCurState('on')']'\n")};
  for (const char* term : {"dumb", "kd-no-such-terminal"}) {
    SCOPED_TRACE(term);
    OracleRuns runs = RunBoth(repeated, TerminalEnv(term));
    EXPECT_EQ(runs.regina.signal, SIGSEGV) << runs.regina.out;
    EXPECT_EQ(runs.packed.out, "1\n1\n0 0\n0 0\n[]\n[]\n");
    EXPECT_EQ(runs.packed.err, "");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }

  OracleRuns runs =
      RunBoth({"no arguments", Script("say '['SysCurPos()']'\n")}, TerminalEnv("xterm"));
  EXPECT_EQ(runs.regina.signal, SIGSEGV);
  EXPECT_EQ(runs.packed.out, "[0 0]\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);

  runs = RunBoth({"state result", Script("say c2x(SysCurState('off')) c2x(SysCurState('on'))\n")},
                 TerminalEnv("xterm"));
  EXPECT_NE(runs.regina.out.find(std::string(512, '0') + " "), std::string::npos)
      << runs.regina.out;
  EXPECT_EQ(runs.packed.out, "\033[?25l\033[?12l\033[?25h \n");
}

struct SizeCase {
  OracleCase c;
  OracleTerminal terminal;
};

// SysTextScreenSize: the terminal's rows and columns, arguments ignored;
// SysTextScreenRead: not implemented, arguments not checked.
const SizeCase SIZE_CASES[] = {
    {{"30 by 100", Script("say SysTextScreenSize(); say SysTextScreenSize(1, 2, 3)\n")}, {30, 100}},
    {{"one row, widest", Script("say SysTextScreenSize()\n")}, {1, 65535}},
    {{"24 by 80", Script("parse value SysTextScreenSize() with r c; say c r\n")}, {24, 80}},
    // Standard output need not be the terminal.
    {{"output into a file", Script("call lineout 'stderr', SysTextScreenSize()\n"),
      "exec >/dev/null"},
     {40, 132}},
    {{"screen read", Script("say SysTextScreenRead(1, 1, 5); say SysTextScreenRead(); say "
                            "SysTextScreenRead(1, 2, 3, 4, 5)\n")},
     {}},
};

TEST(RexxUtilScreen, SysTextScreenSizeReportsTheTerminal) {
  for (const SizeCase& s : SIZE_CASES)
    ExpectSameAsReginaOnTerminal(s.c, s.terminal, TerminalEnv("xterm"));
}

// Where the original raises error 40 because standard input is no
// terminal (or reports no size), the size comes from standard output or
// error, then LINES and COLUMNS, then 24 by 80.
TEST(RexxUtilScreen, SysTextScreenSizeFallsBack) {
  const OracleCase size = {"size", Script("say SysTextScreenSize()\n")};
  const OracleCase stdinElsewhere = {"input not the terminal", size.script, "exec 0</dev/null"};
  OracleRuns runs = RunBothOnTerminal(stdinElsewhere, {30, 100}, TerminalEnv("xterm"));
  EXPECT_NE(runs.regina.out.find("Error 40 running"), std::string::npos) << runs.regina.out;
  EXPECT_EQ(runs.packed.out, "30 100\r\n");

  runs = RunBothOnTerminal(
      {"only errors on the terminal", Script("call lineout 'stderr', SysTextScreenSize()\n"),
       "exec 0</dev/null >/dev/null"},
      {50, 60}, TerminalEnv("xterm"));
  EXPECT_NE(runs.regina.out.find("Error 40 running"), std::string::npos) << runs.regina.out;
  EXPECT_EQ(runs.packed.out, "50 60\r\n");

  struct EnvRow {
    std::vector<std::string> env;
    const char* expected;
  };
  const EnvRow rows[] = {
      {{"LINES=40", "COLUMNS=132"}, "40 132\n"}, {{"LINES", "COLUMNS"}, "24 80\n"},
      {{"LINES=50", "COLUMNS"}, "50 80\n"},      {{"LINES=x", "COLUMNS=0"}, "24 80\n"},
      {{"LINES=-3", "COLUMNS=90x"}, "24 80\n"},
  };
  for (const EnvRow& row : rows) {
    SCOPED_TRACE(row.expected);
    runs = RunBoth(size, row.env);
    EXPECT_NE(runs.regina.err.find("Error 40 running"), std::string::npos) << runs.regina.err;
    EXPECT_EQ(runs.packed.out, row.expected);
    EXPECT_EQ(runs.packed.err, "");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }

  // A terminal that reports no size counts as none.
  runs = RunBothOnTerminal(size, {0, 0}, {"TERM=xterm", "LINES=33", "COLUMNS=77"});
  EXPECT_NE(runs.regina.out.find("Error 40 running"), std::string::npos) << runs.regina.out;
  EXPECT_EQ(runs.packed.out, "33 77\r\n");
}

}  // namespace
