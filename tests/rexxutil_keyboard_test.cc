// SysGetKey held to regina with Debian's RexxUtil: with text piped to
// standard input (it shares stdio's buffer with PULL and LINEIN), and on a
// pseudo-terminal, where it reads one key without waiting for a line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rexxutil_oracle.h"

namespace {

std::string Script(const std::string& body) {
  return std::string(LOAD_REXXUTIL) + body + "exit 0\n";
}

OracleCase Piped(const char* name, const std::string& body, const std::string& input) {
  OracleCase c = {name, Script(body)};
  c.input = input;
  return c;
}

// The timeouts that the original accepts while input is waiting: each reads
// the next byte, but a negative part refuses at once and reads nothing.
const char TIMEOUTS[] =
    "t.1 = 'x'; t.2 = '1x'; t.3 = 0; t.4 = ''; t.5 = 0.5; t.6 = '0.2x'; t.7 = '-0.5'\n"
    "t.8 = '1e-1'; t.9 = 7; t.10 = ' 0.3'\n"
    "do i = 1 to 10; say '['t.i']' c2x(SysGetKey('n', t.i)); end\n";

const OracleCase PIPED_CASES[] = {
    Piped("keys then a line",
          "say SysGetKey(); say SysGetKey('N'); parse pull rest; say '['rest']'\n", "ab rest\nx\n"),
    Piped("a line then a key", "say linein(); say SysGetKey(); say linein()\n", "l1\nXl2\n"),
    Piped("every option",
          "o.1 = 'N'; o.2 = 'NO'; o.3 = 'noecho'; o.4 = 'ECHO'; o.5 = 'x'; o.6 = ''\n"
          "do i = 1 to 6; say SysGetKey(o.i); end\n",
          "abcdef"),
    Piped("control bytes", "do 4; say c2x(SysGetKey('n')); end\n", "\r\n\t\xff"),
    Piped("timeouts with input waiting", TIMEOUTS, "123456789abc"),
    Piped("refused timeouts read nothing",
          "say '['SysGetKey('n', -1)']'; say '['SysGetKey(, '0.-5')']'; say SysGetKey()\n", "Q"),
    Piped("three arguments", "say 'a'; say SysGetKey('n', 1, 2)\n", "abc"),
};

TEST(RexxUtilKeyboard, SysGetKeyReadsPipedInput) {
  for (const OracleCase& c : PIPED_CASES)
    ExpectSameAsRegina(c);
}

// At the end of input the original returns 'FF'x, which cannot be told
// from a real 'FF'x byte; the launcher returns ''.
TEST(RexxUtilKeyboard, EndOfInputGivesEmpty) {
  for (const char* input : {"", "a"}) {
    SCOPED_TRACE(input);
    OracleCase c = Piped("end of input", "say c2x(SysGetKey('n')) c2x(SysGetKey())\n", input);
    OracleRuns runs = RunBoth(c);
    EXPECT_EQ(runs.regina.out, *input == 0 ? "FF FF\n" : "61 FF\n");
    EXPECT_EQ(runs.packed.out, *input == 0 ? " \n" : "61 \n");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
}

struct KeyCase {
  OracleCase c;
  const char* keys;
};

// On a terminal: echo only without an option, no signal keys, no flow
// control, no CR/NL translation; timeouts expire; the terminal's modes are
// restored afterwards.
const KeyCase TERMINAL_CASES[] = {
    {{"echoed", Script("say 'go'; k = SysGetKey(); say c2x(k)\n")}, "x"},
    {{"not echoed", Script("say 'go'; k = SysGetKey('N'); say c2x(k)\n")}, "x"},
    {{"return", Script("say c2x(SysGetKey('n'))\n")}, "\r"},
    {{"newline", Script("say c2x(SysGetKey('n'))\n")}, "\n"},
    {{"interrupt key", Script("say c2x(SysGetKey('n'))\n")}, "\x03"},
    {{"stop key", Script("say c2x(SysGetKey('n'))\n")}, "\x13"},
    {{"literal-next key", Script("say c2x(SysGetKey('n'))\n")}, "\x16"},
    {{"end-of-file key", Script("say c2x(SysGetKey('n'))\n")}, "\x04"},
    {{"omitted option echoes", Script("say c2x(SysGetKey(, 5))\n")}, "o"},
    {{"empty option does not echo", Script("say c2x(SysGetKey('', 5))\n")}, "e"},
    {{"echoed return", Script("say c2x(SysGetKey())\n")}, "\r"},
    {{"timeout expires", Script("say '['SysGetKey('n', 0.2)']' '['SysGetKey(, '.1')']'\n")}, ""},
    {{"modes restored",
      Script("k = SysGetKey('n')\naddress system 'stty -a | tr \" \" \"\\n\" | grep -x -e "
             "-*icanon -e -*echo -e -*isig -e -*icrnl -e -*ixon -e -*iexten'\n")},
     "z"},
};

TEST(RexxUtilKeyboard, SysGetKeyOnATerminal) {
  for (const KeyCase& k : TERMINAL_CASES)
    ExpectSameAsReginaOnTerminal(k.c, {.keys = k.keys}, {"TERM=xterm"});
}

// Where the original departs from sense on a terminal: ECHO does not echo,
// and a key already in stdio's buffer is not seen, the read waiting on the
// descriptor instead (here until its timeout).
TEST(RexxUtilKeyboard, EchoAndTypedAheadKeys) {
  OracleRuns runs =
      RunBothOnTerminal({"ECHO", Script("say 'go'; k = SysGetKey('echo'); say c2x(k)\n")},
                        {.keys = "e"}, {"TERM=xterm"});
  EXPECT_EQ(runs.regina.out, "go\r\n65\r\n");
  EXPECT_EQ(runs.packed.out, "go\r\ne65\r\n");

  runs = RunBothOnTerminal(
      {"typed ahead", Script("say SysGetKey('n'); say '['SysGetKey('n', 1)']'\n")}, {.keys = "ab"},
      {"TERM=xterm"});
  EXPECT_EQ(runs.regina.out, "a\r\n[]\r\n");
  EXPECT_EQ(runs.packed.out, "a\r\n[b]\r\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

}  // namespace
