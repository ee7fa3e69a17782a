// A program of several files runs the same packed as from its files: each
// program runs once as `regina main.rex` with its routines in a folder of
// REGINA_MACROS, and once as a packed file started in an empty folder; the
// two must agree in standard output, standard error (paths replaced) and
// exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "launcher/launcher.h"
#include "tests/tool_test_support.h"

namespace {

// How the packed file ends where regina ends otherwise: the launcher's own
// statuses, and nothing else, stand in for regina's.
enum class LauncherEnd {
  SAME,         // regina's status
  NO_RESULT,    // the script returns nothing: NO_RESULT_STATUS
  REXX_FAILED,  // Regina's call failed (an error ended it): EXIT_REXX_FAILED
};

struct Program {
  const char* name;
  const char* main;
  std::map<std::string, std::string> routines;  // packed, and beside main.rex for regina
  std::map<std::string, std::string> onDisk;    // never packed: in a folder of REGINA_MACROS
  LauncherEnd end = LauncherEnd::SAME;
  // Compared only where the packed file hands Regina the script as a file:
  // in storage, the script's own path is the executable's.
  bool asFileOnly = false;
};

// The data file that the caller reads line by line across calls.
const char DATA[] = "alpha\nbeta\ngamma\n";

const Program PROGRAMS[] = {
    {"results and ARG()",
     "call TALLY 3, 'x', , 'y'\n"
     "say 'call:' result\n"
     "say 'function:' TALLY(4) TALLY()\n"
     "return 0\n",
     {{"TALLY.rex",
       "say 'args' arg() arg(1) arg(2) arg(3, 'e') arg(4)\n"
       "if arg(1) = '' then return 'none'\n"
       "return arg(1) * 2\n"}},
     {}},
    {"EXIT inside a routine",
     "call QUIT 1\n"
     "say 'back with' result\n"
     "say 'function' QUIT(2)\n"
     "exit 3\n",
     {{"QUIT.rex", "say 'quitting' arg(1)\nexit arg(1) * 10\nsay 'never'\n"}},
     {}},
    {"routines calling each other, one calling a routine",
     "say OUTER(5)\nreturn 0\n",
     {{"OUTER.rex", "return 'outer(' || INNER(arg(1)) || ')'\n"},
      {"INNER.rex", "call LEAF arg(1)\nreturn 'inner(' || result || ')'\n"},
      {"LEAF.rex", "return arg(1) + 1\n"}},
     {}},
    {"recursion",
     "say FACT(10)\nreturn 0\n",
     {{"FACT.rex", "if arg(1) <= 1 then return 1\nreturn arg(1) * FACT(arg(1) - 1)\n"}},
     {}},
    {"the external data queue",
     "push 'from main'\n"
     "call FILL 3\n"
     "say queued() 'queued'\n"
     "do while queued() > 0; pull line; say line; end\n"
     "return 0\n",
     {{"FILL.rex", "do i = 1 to arg(1); queue 'line' i; end\nreturn\n"}},
     {}},
    {"SIGNAL ON ERROR in the routine and after it",
     "signal on error\n"
     "call CMDS\n"
     "say 'routine said' result\n"
     "address cmd 'exit 4'\n"
     "say 'not reached'\n"
     "return 0\n"
     "error: say 'main trapped error, rc' rc 'at line' sigl\n"
     "return 5\n",
     {{"CMDS.rex",
       "signal on error name trap\n"
       "address cmd 'exit 3'\n"
       "return 'no trap'\n"
       "trap: return 'trapped rc' rc 'line' sigl\n"}},
     {}},
    // Regina ends an external routine at its error and goes on in the caller.
    {"a run-time error inside a routine",
     "say 'before'\ncall BAD 1\nsay 'after'\nreturn 0\n",
     {{"BAD.rex", "x = arg(1)\ny = x + 'a'\nreturn y\n"}},
     {}},
    {"a syntax error inside a routine",
     "say 'before'\nx = WORSE()\nsay 'after'\nreturn 0\n",
     {{"WORSE.rex", "/* checked when it runs */\ninterpret 'y = (1 +'\nreturn y\n"}},
     {},
     LauncherEnd::REXX_FAILED},
    {"an error inside a routine that a routine called",
     "call A1\nsay 'after'\nreturn 0\n",
     {{"A1.rex", "call B1 'z'\nreturn\n"}, {"B1.rex", "n = 1\nreturn n / 0\n"}},
     {}},
    {"ADDRESS CMD after the call",
     "call TALLY 1\naddress cmd 'echo from the shell'\nsay 'rc' rc\n"
     "address cmd 'exit 6'\nsay 'rc' rc\nreturn 0\n",
     {{"TALLY.rex", "address cmd 'echo in the routine'\nreturn arg(1)\n"}},
     {}},
    {"a LINEIN loop of the caller across calls",
     "parse arg data\n"
     "do while lines(data) > 0\n"
     "  line = linein(data)\n"
     "  say SHOUT(line) 'then' LOWERED(line)\n"
     "end\n"
     "return 0\n",
     {{"SHOUT.rex", "return translate(arg(1)) || '!'\n"},
      {"LOWERED.rex", "parse source . . me\ncall stream me, 'c', 'close'\nreturn arg(1)\n"}},
     {}},
    {"PARSE SOURCE in the routine and after it",
     "parse source a\nsay 'main' a\ncall WHO\nsay 'routine' result\n"
     "parse source b\nsay 'after' b\nreturn 0\n",
     {{"WHO.rex",
       "parse source s\n"
       "parse source . how me\n"
       "say 'lines of my own file:' lines(me, 'c')\n"
       "say 'first line:' linein(me, 1)\n"
       "return s\n"}},
     {}},
    {"built-in names",
     "say length('abc') left('abc', 1)\ncall time\nsay datatype(result, 'N')\n"
     "say 'LENGTH' length(LENGTHS('ab'))\nreturn 0\n",
     {{"LENGTH.rex", "return 'the routine, not the built-in'\n"},
      {"LEFT.rex", "return 'the routine'\n"},
      {"LENGTHS.rex", "return copies(arg(1), 3)\n"}},
     {}},
    {"routines still on disk",
     "say PACKED() DISK()\nreturn 0\n",
     {{"PACKED.rex", "return 'packed' DISK()\n"}},
     {{"DISK.rex", "parse source . . me\nreturn 'disk' (me = '')\n"}},
     {}},
    // RexxUtil loaded inside a routine stays loaded for the caller, as
    // registered functions belong to the process.
    {"a routine that uses RexxUtil",
     "say SORTED('pear apple fig')\nsay 'loaded:' RxFuncQuery('SysStemSort')\nreturn 0\n",
     {{"SORTED.rex",
       "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
       "call SysLoadFuncs\n"
       "w.0 = words(arg(1))\n"
       "do i = 1 to w.0; w.i = word(arg(1), i); end\n"
       "call SysStemSort 'w.'\n"
       "out = ''\n"
       "do i = 1 to w.0; out = out w.i; end\n"
       "return strip(out)\n"}},
     {}},
    {"a routine that returns nothing to a function call",
     "say 'x' NOTHING()\nreturn 0\n",
     {{"NOTHING.rex", "return\n"}},
     {},
     LauncherEnd::REXX_FAILED},
    // Regina runs a file without a clause as a routine that returns nothing.
    {"routines without a clause",
     "call EMPTY 1\nsay 'empty:' symbol('RESULT')\n"
     "call NOTE\nsay 'comment:' symbol('RESULT')\n"
     "call 'blanks'\nsay 'blanks:' symbol('RESULT')\n"
     "say 'function:' NOTE()\nreturn 0\n",
     {{"EMPTY.rex", ""},
      {"NOTE.rex", "/* only a comment /* nested */ */\n-- and a line comment\n"},
      {"blanks", " ; \n\t;;\n"}},
     {},
     LauncherEnd::REXX_FAILED},
    // The main script reads its own file, as a data file and line by line.
    {"the main script reads its own file",
     "parse source . . me\n"
     "say 'lines:' lines(me) lines(me, 'c')\n"
     "say 'first:' linein(me, 1)\n"
     "say 'next:' linein(me)\n"
     "say 'chars:' charin(me, 1, 24)\n"
     "say 'more:' c2x(charin(me, , 3))\n"
     "call stream me, 'c', 'close'\n"
     "n = 0\n"
     "do while lines(me) > 0; call linein me; n = n + 1; end\n"
     "say 'counted' n 'lines; chars left:' chars(me)\n"
     "return n\n",
     {},
     {},
     LauncherEnd::SAME,
     true},
    {"a main script that returns nothing",
     "call TALLY 1\nsay 'main ends with' result\n",
     {{"TALLY.rex", "return arg(1)\n"}},
     {},
     LauncherEnd::NO_RESULT},
};

// Replaces every occurrence of from in text with to.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Sides {
  RunResult regina, packed;
};

// Runs the program both ways and puts PROGRAM for the main script's path
// and FOLDER for the routines' folder in both outputs.
Sides RunBothWays(const Program& program, const StoredForm& form) {
  std::string dir = TempDir();
  std::string source = dir + "/source", empty = dir + "/empty", disk = dir + "/disk";
  for (const std::string& folder : {source, empty, disk})
    mkdir(folder.c_str(), 0755);
  WriteFile(source + "/main.rex", program.main);
  std::vector<std::string> pack = {"pack", source + "/main.rex"};
  for (const auto& [name, text] : program.routines) {
    WriteFile(source + "/" + name, text);
    pack.push_back(source + "/" + name);
  }
  for (const auto& [name, text] : program.onDisk)
    WriteFile(disk + "/" + name, text);
  WriteFile(dir + "/data.txt", DATA);
  std::string exe = dir + "/program";
  pack.insert(pack.end(), {"-o", exe});
  for (const std::string& flag : PackFlags(form))
    pack.push_back(flag);
  RunResult packing = RunTool(pack);
  EXPECT_EQ(packing.exitStatus, 0) << packing.err;

  std::vector<std::string> reginaEnv = {"PATH=/usr/bin:/bin",
                                        "REGINA_MACROS=" + source + ":" + disk};
  std::vector<std::string> packedEnv = {"PATH=/usr/bin:/bin", "REGINA_MACROS=" + disk};
  Sides sides;
  sides.regina = RunProgram(
      {"/usr/bin/env", "-C", empty, "/usr/bin/regina", source + "/main.rex", dir + "/data.txt"},
      &reginaEnv);
  sides.packed = RunProgram({"/usr/bin/env", "-C", empty, exe, dir + "/data.txt"}, &packedEnv);
  for (std::string* text : {&sides.regina.out, &sides.regina.err}) {
    *text = Replace(*text, source + "/main.rex", "PROGRAM");
    *text = Replace(*text, source + "/", "FOLDER/");
  }
  for (std::string* text : {&sides.packed.out, &sides.packed.err}) {
    *text = Replace(*text, exe + "/", "FOLDER/");
    *text = Replace(*text, exe, "PROGRAM");
  }
  return sides;
}

class RoutineDifferential : public testing::TestWithParam<StoredForm> {};

TEST_P(RoutineDifferential, APackedProgramRunsAsItsFilesDo) {
  for (const Program& program : PROGRAMS) {
    if (program.asFileOnly && !GetParam().asFile)
      continue;
    Sides sides = RunBothWays(program, GetParam());
    const RunResult& regina = sides.regina;
    const RunResult& packed = sides.packed;
    EXPECT_EQ(packed.out, regina.out) << program.name;
    EXPECT_EQ(packed.err, regina.err) << program.name;
    EXPECT_EQ(packed.signal, 0) << program.name;
    int expected = program.end == LauncherEnd::SAME        ? regina.exitStatus
                   : program.end == LauncherEnd::NO_RESULT ? Status8(NO_RESULT_STATUS)
                                                           : Status8(EXIT_REXX_FAILED);
    EXPECT_EQ(packed.exitStatus, expected) << program.name << "; regina: " << regina.exitStatus;
    // Each program prints something of its own: an empty run compares as
    // equal to another empty run and shows nothing.
    EXPECT_NE(regina.out + regina.err, "") << program.name;
  }
}

// The source forms: a tokenised main script carries no lines for a
// traceback to show, which regina's run of the file does.
std::vector<StoredForm> SourceForms() {
  std::vector<StoredForm> forms;
  for (const StoredForm& form : PACKED_FORMS)
    if (!form.tokenised)
      forms.push_back(form);
  return forms;
}

INSTANTIATE_TEST_SUITE_P(Forms, RoutineDifferential, testing::ValuesIn(SourceForms()),
                         StoredFormId);

}  // namespace
