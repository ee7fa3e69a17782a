// Where the screen functions find a terminal's strings, and how they expand
// them: entries compiled by tic in each case's folder, held to regina with
// Debian's RexxUtil, which reads them through the terminal library.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rexxutil_oracle.h"

namespace {

std::string Script(const std::string& body) {
  return std::string(LOAD_REXXUTIL) + body + "exit 0\n";
}

// Nothing that the terminal library looks at comes from the test's own
// environment; each case's setup exports what it wants.
const std::vector<std::string> NO_TERMINAL_ENV = {"TERM", "TERMINFO", "TERMINFO_DIRS", "TERMCAP",
                                                  "HOME=/nonexistent"};

// Setup that compiles one entry named kdt (with the given capabilities,
// terminfo source syntax) into ./ti and selects it.
std::string Entry(const std::string& capabilities) {
  return "cat > kdt.src <<'EOF'\nkdt|keldoran test terminal,\n\t" + capabilities +
         "\nEOF\ntic -x -o ti kdt.src && export TERMINFO=$PWD/ti TERM=kdt";
}

const char POSITIONS[] =
    "call SysCurPos 1, 1; say\n"
    "call SysCurPos 2, 3; say\n"
    "call SysCurPos 10, 20; say\n"
    "call SysCurPos 0, 0; say\n"
    "call SysCurPos -3, 4; say\n"
    "call SysCurPos 100, 300; say\n"
    "call SysCurPos 17, 9; say\n";

// The codes of parameterised strings, each in a cursor address.
const OracleCase EXPANSION_CASES[] = {
    {"decimal with %i", Script(POSITIONS), Entry("cup=\\E[%i%p1%d;%p2%dH,")},
    // 0 is sent as 0200, negative numbers wrap to a byte.
    {"characters", Script(POSITIONS), Entry("cup=%p1%c%p2%c,")},
    {"widths and bases", Script(POSITIONS),
     Entry("cup=%p1%02d:%p2%03d|%p1%-4d|%p2%x|%p1%X|%p2%o|%p1%5.3d,")},
    {"flags after a colon", Script(POSITIONS), Entry("cup=%p2%: d|%p2%#x|%p1%#o|%p2%:-3d.,")},
    {"constants and arithmetic", Script(POSITIONS),
     Entry("cup=%p1%{32}%+%c%p2%'A'%+%c%p1%{-7}%-%d,")},
    {"conditions with else-if", Script(POSITIONS),
     Entry("cup=%?%p1%{8}%<%t<%p1%d>%e%p1%{16}%<%t[%p1%d]%e{%p1%d}%;.,")},
    {"nested conditions", Script(POSITIONS),
     Entry("cup=%?%p1%{5}%>%t%?%p2%{5}%>%tBB%eBA%;%eA%?%p2%t-%;%;,")},
    {"variables, product, quotient, remainder", Script(POSITIONS),
     Entry("cup=%p1%Pa%p2%PZ%ga%gZ%*%d;%ga%gZ%/%d;%ga%gZ%m%d,")},
    {"bits and logic", Script(POSITIONS),
     Entry("cup=%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%!%d %p1%~%d %p1%p2%=%d %p1%p2%>%d "
           "%p1%p2%<%d %p1%p2%A%d %p1%p2%O%d,")},
    {"percent sign", Script(POSITIONS), Entry("cup=%%%p1%d%%,")},
    {"padding in the middle", Script(POSITIONS), Entry("cup=\\E[%i%p1%d$<2*>;%p2%dH$<3/>,")},
};

TEST(RexxUtilTerminfo, ParametersExpandAsTheLibraryExpandsThem) {
  for (const OracleCase& c : EXPANSION_CASES)
    ExpectSameAsRegina(c, NO_TERMINAL_ENV);
}

// Both entry formats, and where entries are looked for.
const OracleCase LOOKUP_CASES[] = {
    {"legacy format", Script("call SysCls; call SysCurState 'off'; call SysCurState 'on'; say\n"),
     Entry("clear=CLR\\E[Z, civis=OFF, cnorm=ON,")},
    {"32-bit numbers format",
     Script("call SysCls; call SysCurPos 66, 65; call SysCurState 'off'; say\n"),
     Entry("colors#70000, pairs#65536, clear=BIG, cup=%p2%c%p1%c, civis=OFF,")},
    {"TERMINFO before HOME before TERMINFO_DIRS", Script("call SysCls; say\n"),
     "for d in a h/.terminfo d; do mkdir -p $d/k && printf 'kdt|t,\\n\\tclear=%s,\\n' $d > t.src"
     " && tic -o $d t.src; done; export TERMINFO=$PWD/a HOME=$PWD/h TERMINFO_DIRS=$PWD/d "
     "TERM=kdt"},
    {"HOME before TERMINFO_DIRS", Script("call SysCls; say\n"),
     "for d in h/.terminfo d; do printf 'kdt|t,\\n\\tclear=%s,\\n' $d > t.src"
     " && tic -o $d t.src; done; export HOME=$PWD/h TERMINFO_DIRS=$PWD/d TERM=kdt"},
    {"TERMINFO_DIRS in order", Script("call SysCls; say\n"),
     "for d in d1 d2; do printf 'kdt|t,\\n\\tclear=%s,\\n' $d > t.src"
     " && tic -o $d t.src; done; export TERMINFO_DIRS=$PWD/empty:$PWD/d2:$PWD/d1 TERM=kdt"},
    {"TERMINFO_DIRS before the system's", Script("call SysCls; say\n"),
     "printf 'xterm|t,\\n\\tclear=MINE,\\n' > t.src && tic -o d t.src"
     " && export TERMINFO_DIRS=$PWD/d TERM=xterm"},
    {"empty item of TERMINFO_DIRS is the system's", Script("call SysCls; say\n"),
     "printf 'xterm|t,\\n\\tclear=MINE,\\n' > t.src && tic -o d t.src"
     " && export TERMINFO_DIRS=:$PWD/d TERM=xterm"},
    {"TERMINFO without the entry", Script("call SysCls; say\n"),
     "mkdir ti && export TERMINFO=$PWD/ti TERM=xterm"},
    // Only libraries built for case-insensitive file systems look there.
    {"folder named in hexadecimal", Script("call SysCls; say\n"),
     "printf 'kdt|t,\\n\\tclear=HEX,\\n' > t.src && tic -o ti t.src && mkdir ti/6b"
     " && mv ti/k/kdt ti/6b/ && export TERMINFO=$PWD/ti TERM=kdt"},
};

TEST(RexxUtilTerminfo, EntriesAreFoundWhereTheLibraryFindsThem) {
  for (const OracleCase& c : LOOKUP_CASES)
    ExpectSameAsRegina(c, NO_TERMINAL_ENV);
}

// A header of the legacy format: names "kdbad", no booleans or numbers, six
// string offsets (clear is the sixth), then the given bytes of the table.
std::string Malformed(const char* name, const std::string& bytes) {
  return "mkdir -p ti/k && printf '" + bytes + "' > ti/k/" + name;
}
const std::string HEADER = "\\032\\001\\006\\000\\000\\000\\000\\000";
const std::string NAMES_AND_ABSENT = "kdbad\\000\\377\\377\\377\\377\\377\\377\\377\\377\\377\\377";

// Entries that are cut short or point outside themselves: no strings, and
// no crash.
const OracleCase MALFORMED_CASES[] = {
    {"well formed", Script("say SysCls()\n"),
     Malformed("kdgood",
               HEADER + "\\006\\000\\004\\000" + NAMES_AND_ABSENT + "\\000\\000ab\\000\\000") +
         "; export TERM=kdgood"},
    {"offset beyond the table", Script("say SysCls()\n"),
     Malformed("kdoff",
               HEADER + "\\006\\000\\004\\000" + NAMES_AND_ABSENT + "\\000\\001ab\\000\\000") +
         "; export TERM=kdoff"},
    {"string not terminated", Script("say SysCls()\n"),
     Malformed("kdunterm", HEADER + "\\006\\000\\003\\000" + NAMES_AND_ABSENT + "\\000\\000abc") +
         "; export TERM=kdunterm"},
    {"more strings than the file holds", Script("say SysCls()\n"),
     Malformed("kdcount", HEADER + "\\350\\003\\003\\000kdbad\\000\\377\\377") +
         "; export TERM=kdcount"},
    {"header cut short", Script("say SysCls()\n"),
     Malformed("kdshort", "\\032\\001\\006\\000") + "; export TERM=kdshort"},
    {"negative sizes", Script("say SysCls()\n"),
     Malformed("kdneg", HEADER + "\\006\\000\\377\\377" + NAMES_AND_ABSENT) +
         "; export TERM=kdneg"},
    {"unknown magic", Script("say SysCls()\n"),
     Malformed("kdmagic", "\\033\\001\\006\\000\\000\\000\\000\\000\\006\\000\\004\\000" +
                              NAMES_AND_ABSENT + "\\000\\000ab\\000\\000") +
         "; export TERM=kdmagic"},
    {"a folder in its place", Script("say SysCls()\n"), "mkdir -p ti/k/kddir; export TERM=kddir"},
    {"empty file", Script("say SysCls()\n"),
     "mkdir -p ti/k && : > ti/k/kdempty; export TERM=kdempty"},
};

TEST(RexxUtilTerminfo, MalformedEntriesGiveNoStrings) {
  for (const OracleCase& c : MALFORMED_CASES) {
    OracleCase withFolder = c;
    withFolder.setup += " && export TERMINFO=$PWD/ti";
    ExpectSameAsRegina(withFolder, NO_TERMINAL_ENV);
  }
}

// For a terminal with no entry on the machine, the strings of its family
// are carried: the same bytes as the machine's entry for the family gives
// (the original finds no entry and writes nothing).
TEST(RexxUtilTerminfo, CommonFamiliesAreCarried) {
  const OracleCase c = {"all strings",
                        Script("say SysCls(); call SysCurPos 3, 4; call SysCurState 'off';"
                               " call SysCurState 'on'; say\n")};
  for (const char* family :
       {"xterm", "screen", "tmux", "rxvt", "rxvt-unicode", "linux", "vt100", "vt102", "vt220"}) {
    SCOPED_TRACE(family);
    std::vector<std::string> env = NO_TERMINAL_ENV;
    env.push_back(std::string("TERM=") + family);
    OracleRuns known = RunBoth(c, env);
    env.back() += "-kd-no-entry";
    OracleRuns unknown = RunBoth(c, env);
    EXPECT_EQ(unknown.regina.out.substr(0, 2), "1\n");
    EXPECT_EQ(unknown.packed.out, known.packed.out);
    EXPECT_EQ(unknown.packed.exitStatus, 0);
  }
}

}  // namespace
