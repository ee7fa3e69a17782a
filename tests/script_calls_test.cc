// Finding the calls of a routine in source text as REXX reads it, for the
// tool's warnings: a call warns, a mention must not.

#include <gtest/gtest.h>

#include "script/script.h"
#include "tests/support/support.h"

namespace {

using namespace std::string_view_literals;

struct CallCase {
  std::string_view source;
  bool calls;  // whether the text calls RxFuncAdd
};

TEST(ScriptCalls, FindsCallsAndIgnoresMentions) {
  const CallCase cases[] = {
      // Calls.
      {"call RxFuncAdd 'SysLoadFuncs', 'regutil', 'SysLoadFuncs'", true},
      {"rc = RxFuncAdd('SysLoadFuncs', 'regutil', 'SysLoadFuncs')", true},
      {"CALL RXFUNCADD 'a', 'b', 'c'", true},                // mixed case
      {"cAlL rXfUnCaDd 'a', 'b', 'c'", true},                //
      {"if rxfuncadd('a','b','c') <> 0 then exit 1", true},  // inside an expression
      {"say 'x'; call RxFuncAdd 'a','b','c'", true},         // the second clause
      {"if x then call RxFuncAdd 'a','b','c'", true},        // after THEN
      {"if x then nop; else call RxFuncAdd 'a','b','c'", true},
      {"select; when x then nop; otherwise call RxFuncAdd 'a','b','c'; end", true},
      {"start: call RxFuncAdd 'a','b','c'", true},  // after a label
      {"call,\n  RxFuncAdd 'a', 'b', 'c'", true},   // split by a continuation comma
      {"rc = RxFuncAdd(,\n 'a', 'b', 'c')", true},
      {"call /* why */ RxFuncAdd 'a','b','c'", true},
      {"x = RxFuncAdd/* a comment is no blank */('a','b','c')", true},
      {"call 'RXFUNCADD' 'a','b','c'", true},  // a literal name, as Regina finds a built-in
      {"x = 'RXFUNCADD'('a','b','c')", true},
      {"/* leading */\r\ncall RxFuncAdd 'a','b','c'\r\n", true},
      {"#!/usr/bin/regina\ncall RxFuncAdd 'a','b','c'", true},
      {"say 1 -- a line comment\ncall RxFuncAdd 'a','b','c'", true},
      // Mentions.
      {"/* call RxFuncAdd 'a','b','c' */ say 1", false},
      {"/* nested /* */ call RxFuncAdd 'a','b','c' */ say 1", false},
      {"say 1 -- call RxFuncAdd 'a','b','c'", false},
      {"say 'call RxFuncAdd(''a'')'", false},
      {"say \"RxFuncAdd('a','b','c')\"", false},
      {"say 'it''s call RxFuncAdd x'", false},  // a doubled quote does not end the string
      {"say RxFuncAdd", false},                 // a variable
      {"rxfuncadd = 1; say rxfuncadd + 1", false},
      {"say RxFuncAdd ('a')", false},            // a blank: a variable and a concatenation
      {"x = RxFuncAdd,\n('a','b','c')", false},  // the continuation is a blank
      {"say call RxFuncAdd", false},             // CALL not as an instruction
      {"call RxFuncAdder 'a'", false},           // another name
      {"call SysLoadFuncs; x = MyRxFuncAdd('a')", false},
      {"call 'rxfuncadd' 'a','b','c'", false},  // a literal name is not folded
      {"x = 'RxFuncAdd'", false},
      {"say 'x'\0call RxFuncAdd 'a','b','c'"sv, false},  // never read past a NUL
      {"", false},
  };
  for (const CallCase& c : cases) {
    std::string source(c.source);
    EXPECT_EQ(ScriptCalls(Bytes(source), "RxFuncAdd"), c.calls) << '"' << source << '"';
  }
}

// The name is matched in any case, and SOURCELINE like any other.
TEST(ScriptCalls, TheNameIsGivenInAnyCase) {
  std::vector<uint8_t> source = Bytes("/* help */\nsay sourceline(1)\n");
  EXPECT_TRUE(ScriptCalls(source, "SOURCELINE"));
  EXPECT_TRUE(ScriptCalls(source, "SourceLine"));
  EXPECT_FALSE(ScriptCalls(source, "RxFuncAdd"));
  EXPECT_FALSE(ScriptCalls(Bytes("say 'lines:' sourceline  -- not SourceLine(2)"), "sourceline"));
}

// The arguments of each call: what the tool's warning needs to name the
// module that RxFuncAdd loads.
TEST(ScriptCallArguments, GivesEachCallsArguments) {
  using Arguments = std::vector<std::optional<std::string>>;
  struct ArgumentCase {
    std::string_view source;
    std::vector<Arguments> calls;
  };
  const ArgumentCase cases[] = {
      {"call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'",
       {{"SysLoadFuncs", "RexxUtil", "SysLoadFuncs"}}},
      {"rc = RxFuncAdd('a', \"b\")", {{"a", "b"}}},
      {"call RxFuncAdd SysLoadFuncs, RexxUtil", {{"SYSLOADFUNCS", "REXXUTIL"}}},  // symbols
      {"x = RxFuncAdd('a', m || 'x', f(1, 2)) + 1", {{"a", std::nullopt, std::nullopt}}},
      {"x = RxFuncAdd(, 'b')", {{std::nullopt, "b"}}},  // omitted
      {"x = RxFuncAdd()", {{}}},
      {"call RxFuncAdd", {{}}},
      {"call RxFuncAdd 'a', (b), 'c'", {{"a", std::nullopt, "c"}}},
      {"call RxFuncAdd 'a',,\n 'b'; x = RxFuncAdd('c', 'd')", {{"a", "b"}, {"c", "d"}}},
      {"say 'RxFuncAdd(1, 2)'", {}},
      // A symbol: the one literal that its assignments give, or its name
      // while nothing sets it; anything else is an expression.
      {"DLL = 'RexxUtil'; call RxFuncAdd 'a', DLL", {{"a", "RexxUtil"}}},
      {"dll = \"x\"\nif y then dll = 'x'\nrc = RxFuncAdd('a', Dll)", {{"a", "x"}}},
      {"m = 'x'; m = 'y'; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},
      {"m = 'x' || ''; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},
      {"m = other; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},
      {"parse value 'x' with m; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},
      {"do m = 1 to 2; end; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},
      {"say m; call RxFuncAdd 'a', m", {{"a", "M"}}},              // only read: its name
      {"m == 'x'; call RxFuncAdd 'a', m", {{"a", std::nullopt}}},  // a command, not an assignment
      {"call RxFuncAdd 'a', 1", {{"a", "1"}}},                     // a constant symbol
      {"say 'm = ''x'''; call RxFuncAdd 'a', m", {{"a", "M"}}},
  };
  for (const ArgumentCase& c : cases) {
    std::string source(c.source);
    EXPECT_EQ(ScriptCallArguments(Bytes(source), "RxFuncAdd"), c.calls) << '"' << source << '"';
  }
}

// Every routine a text calls, once, for the warnings over a whole program.
TEST(ScriptCalledRoutines, ListsEachRoutineOnce) {
  using Calls = std::vector<CalledRoutine>;
  struct CalledCase {
    std::string_view source;
    Calls calls;
  };
  const CalledCase cases[] = {
      {"call Tally 1; x = fmt(2) tally(3)", {{"TALLY", false}, {"FMT", false}}},
      {"call 'IsISIN' x; say 'w.cmd'(1)", {{"IsISIN", true}, {"w.cmd", true}}},
      {"call 'a'; call A", {{"a", true}, {"A", false}}},
      // An internal label answers a symbol, never a literal name.
      {"call spare; call 'SPARE'; exit\nspare: return", {{"SPARE", true}}},
      {"call on error name trap; call off halt", {}},
      {"/* call x */ say 'y(1)'; z = w (1)", {}},
      {"if a then call b\nelse c = d(1)", {{"B", false}, {"D", false}}},
  };
  for (const CalledCase& c : cases) {
    std::string source(c.source);
    EXPECT_EQ(ScriptCalledRoutines(Bytes(source)), c.calls) << '"' << source << '"';
  }
}

}  // namespace
