// SysIni held to regina with Debian's RexxUtil. The original writes only
// when the process ends, so each case writes once and the file is shown
// after the program; reads may be many.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/rexxutil_oracle.h"

namespace {

// The body must end in a newline, because "exit 0" is glued straight on and would otherwise join
// the last clause. The explicit exit gives a script that runs to its end status 0, which several
// tests below check.
std::string Script(const std::string& body) {
  return std::string(LOAD_REXXUTIL) + body + "exit 0\n";
}

// A file with each kind of line: a comment before any section, trailing
// blanks in a key and a value, data after ";" and a second "=", a key
// without "=", comments kept with a key, a section name after blanks.
const char SAMPLE[] =
    "cat > t.ini <<'EOF'\n"
    "; lead comment\n"
    "[App1]\n"
    "Key1=v1\n"
    "Path = /usr  \n"
    "semi=a;b=c\n"
    "noeq\n"
    "\n"
    "; comment after\n"
    "[  Sp ace ]\n"
    "k=1\n"
    "[App2]\n"
    "; under the header\n"
    "K2=two\n"
    "EOF";

// Lines the reader cannot place, with warnings for each.
const char ODD[] =
    "printf 'pre=1\\n[a]\\n=x\\n  ]y\\nk=1\\n[ ]\\nz=2\\n[]\\nq=3\\n[b\\nr=4\\n' > t.ini";
// CR LF line ends, a blank-only line, a comment after blanks, a tab.
const char CRLF[] =
    "printf '[a]\\r\\n; c\\r\\n\\r\\nk=1\\r\\n   \\r\\n  [b]\\r\\n  "
    ";y\\r\\n\\tm\\r\\nn=a\\rb\\r\\n' > t.ini";

// Builds one table row: the script body is wrapped by Script, setup is shell text that prepares
// the files or limits, and inspect is a shell command whose output follows the script's own. With
// inspect left empty only the script's output is seen, so a change to the file on disk goes
// unnoticed.
OracleCase Case(const char* name, const std::string& body, const std::string& setup,
                const std::string& inspect = "") {
  OracleCase c = {name, Script(body), setup};
  c.inspect = inspect;
  return c;
}

// Expects the names in stem s and overwrites the variable i. The brackets make leading and
// trailing blanks visible. Being a char array, it needs a std::string on one side of a +, hence
// the wrapping where it follows a plain literal.
const char SHOW_STEM[] = "do i = 1 to s.0; say i '['s.i']'; end\n";

// No expected text is written here, since regina's answer is the reference. Values stand in
// brackets so that blanks and empty results show. Old elements such as s.7 or s.9 are set first to
// find out whether an ALL: call clears the stem or only overwrites it. In the 's.b' call b holds
// 'Q' while q is unset and so stands for 'Q': s.q.0 shows a count only if the tail b was replaced
// by its value.
const OracleCase READ_CASES[] = {
    Case("values",
         "say '['SysIni('t.ini', 'app1', 'key1')']'\n"
         "say '['SysIni('t.ini', 'APP1', 'Path ')']'\n"
         "say '['SysIni('t.ini', 'APP1', 'path')']'\n"
         "say '['SysIni('t.ini', 'App1', 'SEMI')']'\n"
         "say '['SysIni('t.ini', 'app1', 'noeq')']'\n"
         "say '['SysIni('t.ini', 'sp ace ', 'k')']'\n"
         "say '['SysIni('t.ini', 'Sp ace', 'k')']'\n"
         "say '['SysIni('t.ini', 'app2', 'k2')']'\n"
         "say '['SysIni('t.ini', 'app3', 'k2')']'\n"
         "say '['SysIni('t.ini', 'app2', 'k3')']'\n"
         "say '['SysIni('t.ini', 'app2', '; under the header')']'\n",
         SAMPLE),
    Case("section names",
         "s.7 = 'old'; say '['SysIni('t.ini', 'ALL:', 's')']' s.0 s.7\n" + std::string(SHOW_STEM) +
             "say '['SysIni('t.ini', 'all:', 'x.y')']' x.y.0 x.y.3\n",
         SAMPLE),
    Case("key names",
         "say '['SysIni('t.ini', 'app1', 'ALL:', 's')']' s.0\n" + std::string(SHOW_STEM) +
             "s.9 = 'old'; say '['SysIni('t.ini', 'none', 'all:', 's')']' s.0 s.9\n"
             "b = 'Q'; say '['SysIni('t.ini', 'app2', 'ALL:', 's.b')']' s.q.0 s.q.1\n",
         SAMPLE),
    Case("ALL: without a stem",
         "say '['SysIni('t.ini', 'app1', 'ALL:')']'\n"
         "say '['SysIni('t.ini', 'ALL:')']'\n"
         "say '['SysIni('t.ini', 'ALL:', 's', 'v')']'\n",
         SAMPLE),
    Case("odd lines warn", "say SysIni('t.ini', 'a', 'k')\n", ODD),
    Case("odd lines placed",
         "call SysIni 't.ini', 'ALL:', 's'\n" + std::string(SHOW_STEM) +
             "call SysIni 't.ini', 'a', 'ALL:', 's'\n" + SHOW_STEM +
             "say SysIni('t.ini', 'b', 'r') SysIni('t.ini', 'a', 'q')\n",
         ODD),
    Case("CR LF lines",
         "say c2x(SysIni('t.ini', 'a', 'k')) c2x(SysIni('t.ini', 'b', 'n'))\n"
         "say SysIni('t.ini', 'a', '; c') SysIni('t.ini', 'b', 'm')\n"
         "call SysIni 't.ini', 'ALL:', 's'\n" +
             std::string(SHOW_STEM) + "call SysIni 't.ini', 'b', 'ALL:', 's'\n" + SHOW_STEM,
         CRLF),
    Case("first of duplicates",
         "say SysIni('t.ini', 'a', 'k') SysIni('t.ini', 'a', 'j')\n"
         "call SysIni 't.ini', 'ALL:', 's'\n" +
             std::string(SHOW_STEM),
         "printf '[a]\\nk=1\\nk=2\\n[A]\\nk=3\\nj=4\\n' > t.ini"),
    Case("default file", "say SysIni(, 'a', 'k') SysIni('', 'a', 'j')\n",
         "printf '[a]\\nk=1\\nj=2\\n' > win.ini"),
    Case("USER is a file name", "say SysIni('USER', 'a', 'k')\n", "printf '[a]\\nk=u\\n' > USER"),
    Case("file that cannot be made",
         "say '['SysIni('nodir/x.ini', 'a', 'k')']'\n"
         "s.5 = 'x'; say '['SysIni('nodir/x.ini', 'ALL:', 's')']' s.0 s.5\n"
         "say '['SysIni('nodir/x.ini', 'a', 'ALL:', 's')']' s.0\n",
         ""),
    Case("folder as the file", "say '['SysIni('.', 'a', 'k')']'\n", ""),
};

// The rows set no inspection command, so this compares what the calls return and print, not the
// state the file is left in.
TEST(RexxUtilIni, Reads) {
  for (const OracleCase& c : READ_CASES)
    ExpectSameAsRegina(c);
}

const char SHOW[] = "cat t.ini";

// Each row makes a single SysIni call and then prints the file. What is deleted depends on the
// position of DELETE:, as the value it removes one key, as the key with no value after it the
// whole section; an empty, omitted or absent key does the latter too. The "new file" row sets
// umask 027 and cuts the first ten characters of ls -l, so the type and permission bits are
// compared but not the owner or the time. The last row lists the folder to show what a failed
// write leaves there.
const OracleCase WRITE_CASES[] = {
    Case("set a key", "say '['SysIni('t.ini', 'app1', 'key1', 'new')']'\n", SAMPLE, SHOW),
    Case("add a key to the last section", "call SysIni 't.ini', 'app2', 'New', 'x y '\n", SAMPLE,
         SHOW),
    Case("add a key to a middle section", "call SysIni 't.ini', 'sp ace ', 'z', '1'\n", SAMPLE,
         SHOW),
    Case("add a section", "call SysIni 't.ini', 'app3', 'nk', 'v'\n", SAMPLE, SHOW),
    Case("empty value", "call SysIni 't.ini', 'app1', 'semi', ''\n", SAMPLE, SHOW),
    Case("DELETE: as a key name", "call SysIni 't.ini', 'app2', 'delete:', 'v'\n", SAMPLE, SHOW),
    Case("delete a key", "call SysIni 't.ini', 'app1', 'noeq', 'DeLeTe:'\n", SAMPLE, SHOW),
    Case("delete a missing key", "call SysIni 't.ini', 'app1', 'none', 'delete:'\n", SAMPLE, SHOW),
    Case("delete a key of a missing section", "call SysIni 't.ini', 'x', 'k', 'delete:'\n", SAMPLE,
         SHOW),
    Case("delete the first section", "say '['SysIni('t.ini', 'app1')']'\n", SAMPLE, SHOW),
    Case("delete a middle section", "call SysIni 't.ini', 'Sp ace ', 'DELETE:'\n", SAMPLE, SHOW),
    Case("delete the last section", "call SysIni 't.ini', 'app2', ''\n", SAMPLE, SHOW),
    Case("delete with an omitted key", "r = SysIni('t.ini', 'app2', )\n", SAMPLE, SHOW),
    Case("delete a missing section", "call SysIni 't.ini', 'none'\n", SAMPLE, SHOW),
    Case("rewrite CR LF lines", "call SysIni 't.ini', 'a', 'n2', '2'\n", CRLF, SHOW),
    Case("rewrite odd lines", "call SysIni 't.ini', 'a', 'k', '2'\n", ODD, SHOW),
    Case("rewrite after duplicates", "call SysIni 't.ini', 'A', 'j', '9'\n",
         "printf '[a]\\nk=1\\nk=2\\n[A]\\nk=3\\nj=4\\n' > t.ini", SHOW),
    Case("new file", "call SysIni 'new.ini', 'a', 'k', 'v'\n", "umask 027",
         "cat new.ini; ls -l new.ini | cut -c1-10"),
    Case("default file", "call SysIni , 'a', 'k', 'v'\n", "", "cat win.ini"),
    Case("file that cannot be made", "say '['SysIni('nodir/x.ini', 'a', 'k', 'v')']'\n", "", "ls"),
};

TEST(RexxUtilIni, WritesFirstHalf) {
  // Both halves use the same rounded-down bound, so no row is skipped or run twice, whatever the
  // table's length: the 20 rows split into 0 to 9 and 10 to 19, and 21 would split into 10 and 11.
  for (size_t i = 0; i < std::size(WRITE_CASES) / 2; ++i)
    ExpectSameAsRegina(WRITE_CASES[i]);
}

TEST(RexxUtilIni, WritesSecondHalf) {
  for (size_t i = std::size(WRITE_CASES) / 2; i < std::size(WRITE_CASES); ++i)
    ExpectSameAsRegina(WRITE_CASES[i]);
}

// The rows differ in which argument is absent, empty or surplus. All but the last let the error
// end the script; "trapped" catches it and prints rc, then falls through to the appended exit 0.
// The first row prints a line before the bad call, so output made ahead of the error is compared
// as well.
const OracleCase ERROR_CASES[] = {
    Case("no arguments", "say 'a'; say SysIni()\n", ""),
    Case("one argument", "say SysIni('t.ini')\n", ""),
    Case("empty section name", "say SysIni('t.ini', '')\n", ""),
    Case("omitted section name", "say SysIni('t.ini', , 'k')\n", ""),
    Case("five arguments", "say SysIni('t.ini', 'a', 'k', 'v', 'x')\n", ""),
    Case("trapped", "signal on syntax\nsay SysIni('t.ini', '', 'k', 'v')\nsyntax: say rc\n", ""),
};

TEST(RexxUtilIni, IncorrectCalls) {
  for (const OracleCase& c : ERROR_CASES)
    ExpectSameAsRegina(c);
}

// Where the original fails: writes that later calls cannot see, a
// descriptor left open by every call, files made by lookups, crashes on
// deleting the only section and on a key without a name, long lines cut
// into pieces, and added lines joined to a last line without its newline.
TEST(RexxUtilIni, EachCallSeesTheWritesBeforeIt) {
  // Five SysIni steps run in one process, each read depending on the write or deletion before it,
  // and the closing cat then shows what reached the disk.
  OracleCase c = Case("write then read",
                      "call SysIni 't.ini', 'a', 'k', 'new'\n"
                      "call SysIni 't.ini', 'b', 'j', 'added'\n"
                      "say SysIni('t.ini', 'a', 'k') SysIni('t.ini', 'b', 'j')\n"
                      "call SysIni 't.ini', 'a', 'k', 'DELETE:'\n"
                      "say SysIni('t.ini', 'a', 'k')\n"
                      "call SysIni 't.ini', 'ALL:', 's'; say s.0 s.1 s.2\n",
                      "printf '[a]\\nk=old\\n' > t.ini", SHOW);
  OracleRuns runs = RunBoth(c);
  // Only the first line is pinned for regina: "old ERROR:" and its newline are 11 characters. It
  // shows the value from before the write, and no trace of the added section.
  EXPECT_EQ(runs.regina.out.substr(0, 11), "old ERROR:\n") << runs.regina.out;
  // Added names are stored in upper case, so 'b' and 'j' become [B] and J, while the existing [a]
  // keeps its spelling. Section a stays as a bare header after its only key is deleted, which is
  // why ALL: still counts 2.
  EXPECT_EQ(runs.packed.out, "new added\nERROR:\n2 a B\n[a]\n[B]\nJ=added\n");
  EXPECT_EQ(runs.packed.err, "");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

TEST(RexxUtilIni, NoDescriptorIsLeftOpen) {
  // With at most 32 descriptors, 60 calls that each keep one open must run out before the loop
  // ends. The script counts wrong answers instead of stopping at the first, and the final stream
  // call tests whether a descriptor is left for the script itself.
  OracleCase c = Case("many calls",
                      "bad = 0\n"
                      "do i = 1 to 60\n"
                      "  if SysIni('t.ini', 'a', 'k') <> 'v' then bad = bad + 1\n"
                      "end\n"
                      "say bad\n"
                      "say stream('t.ini', 'c', 'open read')\n",
                      "printf '[a]\\nk=v\\n' > t.ini; ulimit -n 32");
  OracleRuns runs = RunBoth(c);
  // The original's calls fail once the descriptors run out, and so does
  // the script's own file I/O.
  EXPECT_GT(std::stoi(runs.regina.out), 0) << runs.regina.out;
  EXPECT_NE(runs.regina.err.find("Error 48 running"), std::string::npos) << runs.regina.err;
  EXPECT_EQ(runs.packed.out, "0\nREADY:\n");
  EXPECT_EQ(runs.packed.err, "");
}

TEST(RexxUtilIni, LookupsAndDeletionsMakeNoFile) {
  // Every call names a different missing file, so the ls output tells which calls created one. The
  // last two cover deleting a key and deleting a section.
  OracleCase c = Case("missing file",
                      "say '['SysIni('m.ini', 'a', 'k')']'\n"
                      "say '['SysIni('m2.ini', 'ALL:', 's')']' s.0\n"
                      "say '['SysIni('m3.ini', 'a', 'ALL:', 's')']' s.0\n"
                      "call SysIni 'm4.ini', 'a', 'k', 'DELETE:'\n"
                      "call SysIni 'm5.ini', 'a'\n",
                      "", "ls");
  OracleRuns runs = RunBoth(c);
  EXPECT_EQ(runs.regina.out, "[ERROR:]\n[] 0\n[] 0\nm.ini\nm2.ini\nm3.ini\nm4.ini\nm5.ini\n");
  EXPECT_EQ(runs.packed.out, "[ERROR:]\n[] 0\n[] 0\n");
}

TEST(RexxUtilIni, CrashesOfTheOriginalAreAnswered) {
  // Deleting the only section: what stood before it remains.
  for (const char* form : {"call SysIni 't.ini', 'a'", "call SysIni 't.ini', 'A', 'DELETE:'"}) {
    SCOPED_TRACE(form);
    // The 'done' line proves that the script carried on after the call; the cat output after it
    // shows that the section is gone from the file.
    OracleRuns runs = RunBoth(Case("only section", std::string(form) + "\nsay 'done'\n",
                                   "printf '; head\\n[a]\\nk=1\\n' > t.ini", SHOW));
    // 128 plus the signal number is how a shell reports a command killed by a signal.
    EXPECT_EQ(runs.regina.exitStatus, 128 + SIGSEGV) << runs.regina.out;
    EXPECT_EQ(runs.packed.out, "done\n; head\n");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
  // A key without a name: error 40, the file untouched.
  for (const char* form :
       {"call SysIni 't.ini', 'a', '', 'v'", "call SysIni 't.ini', 'a', , 'v'"}) {
    SCOPED_TRACE(form);
    // These forms differ from a section deletion only in having a value: without 'v', an empty or
    // omitted key would delete section a. The trap prints rc, and 'not here' would appear if the
    // call returned normally.
    OracleRuns runs = RunBoth(Case(
        "empty key",
        std::string("signal on syntax\n") + form + "\nsay 'not here'\nsyntax: say 'error' rc\n",
        "printf '[a]\\nk=1\\n' > t.ini", SHOW));
    EXPECT_EQ(runs.regina.exitStatus, 128 + SIGSEGV) << runs.regina.out;
    EXPECT_EQ(runs.packed.out, "error 40\n[a]\nk=1\n");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
}

TEST(RexxUtilIni, LinesAreWholeAndAddedLinesStartAfresh) {
  OracleRuns runs = RunBoth(Case("long value",
                                 "say length(SysIni('t.ini', 'a', 'k')) SysIni('t.ini', 'a', 'j')\n"
                                 "call SysIni 't.ini', 'a', 'ALL:', 's'; say s.0\n",
                                 "{ printf '[a]\\nk='; head -c 5000 /dev/zero | tr '\\0' x;"
                                 " printf '\\nj=2\\n'; } > t.ini"));
  // Regina's figures fit pieces of 1023 characters. The first holds "k=" and 1021 x's, which is
  // the length reported. The other 3979 x's fill three more pieces and part of a fourth, and each
  // counts as a key, so k, four pieces and j make 6. Read whole, the file has the two keys k and
  // j.
  EXPECT_EQ(runs.regina.out, "1021 2\n6\n");
  EXPECT_EQ(runs.packed.out, "5000 2\n2\n");

  // The last two fields are the full output expected from each side, which is just the file, as
  // the change prints nothing.
  struct Row {
    const char* name;
    const char* setup;
    const char* change;
    const char* regina;
    const char* packed;
  };
  // Each setup leaves out the final newline on purpose; with it the two sides would have no joined
  // line to differ on. In the first row regina's file gets "k=1[B]" as one line, where the packed
  // program ends "k=1" before writing [B].
  const Row rows[] = {
      {"section after a key", "printf '[a]\\nk=1' > t.ini", "call SysIni 't.ini', 'b', 'x', '2'",
       "[a]\nk=1[B]\nX=2\n", "[a]\nk=1\n[B]\nX=2\n"},
      {"section after a comment", "printf ';only comment' > t.ini",
       "call SysIni 't.ini', 'b', 'x', '1'", ";only comment[B]\nX=1\n",
       ";only comment\n[B]\nX=1\n"},
      {"key after a comment", "printf '[a]\\nk=1\\n;c' > t.ini",
       "call SysIni 't.ini', 'a', 'j', '2'", "[a]\nk=1\n;cJ=2\n", "[a]\nk=1\n;c\nJ=2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    runs = RunBoth(Case(row.name, std::string(row.change) + "\n", row.setup, SHOW));
    // Regina's joined lines are pinned too, so a RexxUtil that behaves differently makes the test
    // fail instead of passing unnoticed.
    EXPECT_EQ(runs.regina.out, row.regina);
    EXPECT_EQ(runs.packed.out, row.packed);
  }
}

}  // namespace
