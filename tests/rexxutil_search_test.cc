// Searching in a self-contained file as with regina's RexxUtil: lines in a
// file, a file along a path, a free temporary name, and the drive
// functions; where regina's library misses matches, the launcher finds
// them.

#include <sstream>

#include "tests/rexxutil_oracle.h"

namespace {

// Setup command for the file search cases. It leaves t with five lines: Hello world, second line
// (ending in CR LF), HELLO again, an empty line, and last hello with no newline after it, so the
// last line is tested unterminated. The backslashes are doubled so that printf, not the C++
// compiler, turns them into line ends.
#define TEXT                                                                                 \
  "printf 'Hello world\\nsecond line\\r\\nHELLO again\\n\\nlast hello' > t && : > empty && " \
  "mkdir dir"

// Shows what a search left in rc and in the stem s. It is a bare literal that joins its
// neighbours, so a script must have set rc and s.0 before it. A script that expects the stem to be
// left alone prints s.0 itself, since the loop would read tails that were never set.
#define SHOW_STEM             \
  "say 'rc' rc 'count' s.0\n" \
  "do i = 1 to s.0; say s.i; end\n"

const OracleCase FILE_SEARCH_CASES[] = {
    {"without case", LOAD_REXXUTIL "rc = SysFileSearch('hello', 't', 's')\n" SHOW_STEM "exit 0\n",
     TEXT},
    {"with case", LOAD_REXXUTIL "rc = SysFileSearch('HELLO', 't', 's', 'c')\n" SHOW_STEM "exit 0\n",
     TEXT},
    {"numbered", LOAD_REXXUTIL "rc = SysFileSearch('l', 't', 's', 'N')\n" SHOW_STEM "exit 0\n",
     TEXT},
    {"numbered with case",
     LOAD_REXXUTIL "rc = SysFileSearch('line', 't', 's', 'NC')\n" SHOW_STEM "exit 0\n", TEXT},
    {"the CR before LF is dropped",
     LOAD_REXXUTIL "rc = SysFileSearch('line', 't', 's')\nsay length(s.1)\n" SHOW_STEM "exit 0\n",
     TEXT},
    {"an empty target matches every line",
     LOAD_REXXUTIL "rc = SysFileSearch('', 't', 's', 'n')\n" SHOW_STEM "exit 0\n", TEXT},
    {"no match replaces the stem",
     LOAD_REXXUTIL "s.5 = 'old'; rc = SysFileSearch('absent', 't', 's.')\n" SHOW_STEM
                   "say s.5\nexit 0\n",
     TEXT},
    {"a missing file leaves the stem",
     LOAD_REXXUTIL "s.0 = 7; rc = SysFileSearch('x', 'missing', 's')\nsay rc s.0\n"
                   "rc = SysFileSearch('x', 'dir', 's')\nsay rc s.0\nexit 0\n",
     TEXT},
    {"too few arguments", LOAD_REXXUTIL "say 'before'\nrc = SysFileSearch('x', 't')\nexit 0\n",
     TEXT},
    {"too many arguments", LOAD_REXXUTIL "rc = SysFileSearch('x', 't', 's', 'c', 'x')\nexit 0\n",
     TEXT},
};

// The directories are relative, so they are found in the folder that setup made. One case also
// puts a tool in that folder itself, which would show up if an unset or empty variable led to a
// search there. The brackets make an empty result visible, and c2x does the same for bytes that do
// not print.
const OracleCase SEARCH_PATH_CASES[] = {
    {"a name ends at a NUL",
     LOAD_REXXUTIL "say SysSearchPath('KDPATH', 'tool'||'00'x||'zz') "
                   "c2x(SysSearchPath('KDPATH', '00ff'x))\nexit 0\n",
     "mkdir a b && touch b/tool"},
    {"found along the path",
     LOAD_REXXUTIL
     "say SysSearchPath('KDPATH', 'tool') SysSearchPath('KDPATH', 'sub')\n"
     "say SysSearchPath('KDPATH', '../b/tool') '['SysSearchPath('KDPATH', 'absent')']'\n"
     "exit 0\n",
     "mkdir a b b/sub && touch b/tool a/other"},
    {"unset, empty and wrong-case variables",
     LOAD_REXXUTIL
     "say '['SysSearchPath('KDNOTSET', 'tool')']' '['SysSearchPath('kdpath', 'tool')']'\n"
     "say '['SysSearchPath('KDEMPTY', 'tool')']'\n"
     "exit 0\n",
     "mkdir a b b/sub && touch b/tool tool"},
    {"wrong argument counts", LOAD_REXXUTIL "say 'before'\nsay SysSearchPath('KDPATH')\nexit 0\n"},
};

const OracleCase TEMP_NAME_CASES[] = {
    {"a template without marks",
     LOAD_REXXUTIL
     "say SysTempFileName('plain') '['SysTempFileName('taken')']' SysTempFileName('a?b', '')\n"
     "say '['SysTempFileName('taken', '')']'\n"
     "exit 0\n",
     "touch taken"},
    {"the shape of a name",
     LOAD_REXXUTIL "n = SysTempFileName('tmp???.x'); say length(n) left(n, 3) right(n, 2) "
                   "datatype(substr(n, 4, 3), 'W')\n"
                   "n = SysTempFileName('a#b#c', '#'); say length(n) datatype(substr(n, 2, "
                   "1)substr(n, 4, 1), 'W')\n"
                   "n = SysTempFileName('z??????z'); say length(n) substr(n, 7, 2) "
                   "datatype(substr(n, 2, 5), 'W')\n"
                   "n = SysTempFileName('d/f?"
                   "?', 'xyz'); say left(n, 3) length(n)\n"
                   "n = SysTempFileName('f?"
                   "?', 'ff'); say length(n) verify(left(n, 1), '0123456789') "
                   "right(n, 2)\n"
                   "exit 0\n"},
    {"every name taken", LOAD_REXXUTIL "say '['SysTempFileName('f?')']'\nexit 0\n",
     "for i in 0 1 2 3 4 5 6 7 8 9; do touch f$i; done"},
    {"the one free name", LOAD_REXXUTIL "say SysTempFileName('f?')\nexit 0\n",
     "for i in 0 1 2 3 4 6 7 8 9; do touch f$i; done"},
    {"no argument", LOAD_REXXUTIL "say SysTempFileName()\nexit 0\n"},
    {"three arguments", LOAD_REXXUTIL "say SysTempFileName('a', 'b', 'c')\nexit 0\n"},
};

// Free space can change between the two runs, so the shape case prints only whether the numbers
// are whole and free is at most total. The variable rest, in brackets, shows anything after the
// second path.
const OracleCase DRIVE_CASES[] = {
    {"the file system type", LOAD_REXXUTIL
     "say SysFileSystemType() SysFileSystemType('/') SysFileSystemType('x', 'y', 'z')\nexit 0\n"},
    {"drive info of a missing path and a drive letter", LOAD_REXXUTIL
     "say '['SysDriveInfo('missing')']' '['SysDriveInfo('C:')']' '['SysDriveInfo('')']'\n"
     "exit 0\n"},
    {"drive info's shape",
     LOAD_REXXUTIL "parse value SysDriveInfo('.') with p1 free total p2 rest\n"
                   "say p1 p2 datatype(free, 'W') datatype(total, 'W') (free <= total) '['rest']'\n"
                   "exit 0\n"},
    {"drive info with no argument", LOAD_REXXUTIL "say SysDriveInfo()\nexit 0\n"},
};

TEST(RexxUtilSearch, FileSearchAsUnderRegina) {
  for (const OracleCase& c : FILE_SEARCH_CASES)
    ExpectSameAsRegina(c);
}

TEST(RexxUtilSearch, SearchPathAsUnderRegina) {
  // Split at its colons, KDPATH has empty entries before a and after b, so these are covered too.
  // KDEMPTY is set but empty, unlike KDNOTSET, which is not set here.
  for (const OracleCase& c : SEARCH_PATH_CASES)
    ExpectSameAsRegina(c, {"KDPATH=::a:b:", "KDEMPTY="});
}

TEST(RexxUtilSearch, TempFileNameAsUnderRegina) {
  for (const OracleCase& c : TEMP_NAME_CASES)
    ExpectSameAsRegina(c);
}

TEST(RexxUtilSearch, DriveFunctionsAsUnderRegina) {
  for (const OracleCase& c : DRIVE_CASES)
    ExpectSameAsRegina(c);
}

// Both see the same free space on the same file system (a file system
// busy with other writers may move it between the two runs: compare the
// total, and the free space roughly).
TEST(RexxUtilSearch, DriveInfoCounts) {
  // The root is asked for, so that both runs measure one file system. The answer is read back as
  // four fields: path, free, total, path.
  OracleRuns runs = RunBoth({"drive info", LOAD_REXXUTIL "say SysDriveInfo('/')\nexit 0\n"});
  std::istringstream regina(runs.regina.out), packed(runs.packed.out);
  std::string rPath, pPath, rPath2, pPath2;
  long long rFree, pFree, rTotal, pTotal;
  regina >> rPath >> rFree >> rTotal >> rPath2;
  packed >> pPath >> pFree >> pTotal >> pPath2;
  EXPECT_EQ(pPath, "/");
  EXPECT_EQ(pPath2, "/");
  EXPECT_EQ(pTotal, rTotal);
  // Free space may move either way between the runs, hence the absolute difference.
  EXPECT_LT(std::llabs(pFree - rFree), 1024 * 1024) << runs.packed.out << runs.regina.out;
}

// Regina's library misses matches that end a line, with case, and after a
// partial match, without; an empty file is 3 there. The launcher finds
// every line that holds the target, and reads an empty file as no lines.
TEST(RexxUtilSearch, FileSearchFindsEveryMatch) {
  OracleRuns runs = RunBoth(
      {"matches regina misses",
       LOAD_REXXUTIL "rc = SysFileSearch('abc', 'm', 's', 'C')\n" SHOW_STEM
                     "rc = SysFileSearch('aab', 'm', 's')\n" SHOW_STEM
                     "rc = SysFileSearch('hello', 'm', 's', 'N')\n" SHOW_STEM
                     "s.0 = 9; rc = SysFileSearch('x', 'empty', 's')\n" SHOW_STEM "exit 0\n",
       "printf 'abc\\naaab\\nhhello\\nxabcx\\n' > m && : > empty"});
  // Written out by hand, because regina cannot serve as the model here.
  EXPECT_EQ(runs.packed.out,
            "rc 0 count 2\nabc\nxabcx\n"
            "rc 0 count 1\naaab\n"
            "rc 0 count 1\n3:hhello\n"
            "rc 0 count 0\n");
  // Fails if regina ever gives the same answers, which would make this separate test needless.
  EXPECT_NE(runs.regina.out, runs.packed.out);
}

// Regina's library overflows its result with a long template; the launcher
// takes any length.
TEST(RexxUtilSearch, TempFileNameOfAnyLength) {
  // 300 fixed characters and three marks make 303. A verify result of 0 means that the last three
  // are all digits, whichever they are.
  OracleRuns runs =
      RunBoth({"long", LOAD_REXXUTIL "n = SysTempFileName(copies('x', 300)'??"
                                     "?')\n"
                                     "say length(n) verify(right(n, 3), '0123456789')\nexit 0\n"});
  EXPECT_EQ(runs.packed.out, "303 0\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
  // Only regina's failure is checked, not the exact status.
  EXPECT_NE(runs.regina.exitStatus, 0);  // stack smashing detected
}

}  // namespace
