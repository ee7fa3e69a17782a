// RexxUtil's single-file functions in a self-contained file do as regina's
// RexxUtil does: deleting, making and removing folders, copying, moving,
// linking, and file times; where regina's library loses data, the launcher
// keeps it.

#include "tests/rexxutil_oracle.h"

namespace {

// Runs small REXX scripts under regina and as a packed file, and compares what the two did to real
// files. A case joins a script to shell commands that lay out its folder; the script prints the
// functions' results and, where the effect on disk matters, a listing of the folder, so a wrong
// effect shows up as different output. Four tables go through a plain comparison of both sides.
// The tests after them use RunBoth and spell out the expected output, because there the clock
// matters or the two sides are meant to differ.
const std::vector<std::string> UTC = {"TZ=UTC"};

// A macro, not a constant, so that a case can append further shell commands by joining string
// literals. The file f holds 5 bytes and full/inner/g one, so their contents can be told apart
// after a copy or move. The touch comes last, and its -h dates the symlink itself instead of
// following it to f.
#define FILES                                                                          \
  "mkdir -p full/inner empty && printf 'data\\n' > f && printf 'x' > full/inner/g && " \
  "ln -s f link && touch -h -d '2001-07-04 12:34:56' f link"

// Lists the folder, sorted, so that each side's effect shows; times that
// matter are shown by the cases.
#define SHOW_FOLDER "say '--'; address system 'ls -lR --time-style=+ | grep -v ^total | sort'\n"

// The listing after each deletion shows what went and what stayed: deleting link must leave f. The
// error cases differ in cause: a name that is not there, a folder with entries, a path through a
// plain file, an empty name, and a name of 300 characters, longer than the 255 bytes that common
// Linux file systems take.
const OracleCase DELETE_CASES[] = {
    {"a file", LOAD_REXXUTIL "say SysFileDelete('f')\n" SHOW_FOLDER "exit 0\n", FILES},
    {"a symlink, not its target",
     LOAD_REXXUTIL "say SysFileDelete('link')\n" SHOW_FOLDER "exit 0\n", FILES},
    {"an empty folder", LOAD_REXXUTIL "say SysFileDelete('empty')\n" SHOW_FOLDER "exit 0\n", FILES},
    {"errors",
     LOAD_REXXUTIL
     "say SysFileDelete('missing') SysFileDelete('full') SysFileDelete('f/x') SysFileDelete('')\n"
     "say SysFileDelete(copies('n', 300))\n" SHOW_FOLDER "exit 0\n",
     FILES},
    {"no argument", LOAD_REXXUTIL "say SysFileDelete()\nexit 0\n"},
    {"two arguments", LOAD_REXXUTIL "say SysFileDelete('f', 'g')\nexit 0\n", FILES},
};

// Order matters within a script: the second SysMkDir('new') meets the folder that the first one
// made. The umask case shows in the listed mode: a folder requested with 0777 under umask 027 ends
// as 0750. SysRmDir('/') can only give an error, as rmdir refuses a folder that has entries.
const OracleCase FOLDER_CASES[] = {
    {"making folders",
     LOAD_REXXUTIL
     "say SysMkDir('new') SysMkDir('new2/') SysMkDir('new') SysMkDir('f')\n"
     "say SysMkDir('a/b') SysMkDir('f/x') SysMkDir('') SysMkDir(copies('n', 300))\n" SHOW_FOLDER
     "exit 0\n",
     FILES},
    {"making with a umask", LOAD_REXXUTIL "say SysMkDir('new')\n" SHOW_FOLDER "exit 0\n",
     FILES "; umask 027"},
    {"removing folders",
     LOAD_REXXUTIL
     "say SysRmDir('empty') SysRmDir('full') SysRmDir('missing') SysRmDir('f') SysRmDir('')\n"
     "say SysRmDir('/')\n" SHOW_FOLDER "exit 0\n",
     FILES},
    {"SysMkDir without arguments", LOAD_REXXUTIL "say SysMkDir()\nexit 0\n"},
    {"SysRmDir with two arguments", LOAD_REXXUTIL "say SysRmDir('a', 'b')\nexit 0\n"},
};

// Copying over full/inner/g asks for 10 characters, more than f has, so leftovers of an old file
// would show. The case about times sets mode and access time after FILES, whose touch would
// otherwise make both times equal. For links, the listing tells a hard link (a link count of 2)
// from a symlink (an arrow).
const OracleCase COPY_MOVE_CASES[] = {
    {"copying a file", LOAD_REXXUTIL "say SysCopyObject('f', 'g')\n" SHOW_FOLDER "exit 0\n", FILES},
    {"copying over a file",
     LOAD_REXXUTIL "say SysCopyObject('f', 'full/inner/g')\n"
                   "say charin('full/inner/g', 1, 10)\nexit 0\n",
     FILES},
    {"copying into a folder's name and from nothing",
     LOAD_REXXUTIL "say SysCopyObject('f', 'empty') SysCopyObject('missing', 'g') "
                   "SysCopyObject('f', 'no/g')\n" SHOW_FOLDER "exit 0\n",
     FILES},
    {"copying keeps the times, not the mode",
     LOAD_REXXUTIL "say SysCopyObject('f', 'g') SysGetFileDateTime('g') SysGetFileDateTime('g', "
                   "'a')\n" SHOW_FOLDER "exit 0\n",
     FILES "; chmod 700 f; touch -a -d '2002-01-02 03:04:05' f"},
    {"copying with wrong arguments", LOAD_REXXUTIL "say SysCopyObject('f')\nexit 0\n", FILES},
    {"moving a file", LOAD_REXXUTIL "say SysMoveObject('f', 'g')\n" SHOW_FOLDER "exit 0\n", FILES},
    {"moving over a file and a folder",
     LOAD_REXXUTIL
     "say SysMoveObject('f', 'full/inner/g') SysMoveObject('link', 'empty')\n" SHOW_FOLDER
     "exit 0\n",
     FILES},
    {"moving a folder", LOAD_REXXUTIL "say SysMoveObject('full', 'moved')\n" SHOW_FOLDER "exit 0\n",
     FILES},
    {"moving nothing", LOAD_REXXUTIL "say SysMoveObject('missing', 'g')\n" SHOW_FOLDER "exit 0\n",
     FILES},
    {"moving with three arguments", LOAD_REXXUTIL "say SysMoveObject('f', 'g', 'h')\nexit 0\n",
     FILES},
    {"linking",
     LOAD_REXXUTIL "say SysCreateShadow('f', 'hard') SysCreateShadow('full', 'x')\n"
                   "say SysCreateShadow('missing', 'y') SysCreateShadow('f', 'link')\n" SHOW_FOLDER
                   "exit 0\n",
     FILES},
    {"linking with one argument", LOAD_REXXUTIL "say SysCreateShadow('f')\nexit 0\n", FILES},
};

// Values out of range carry over: 2003-13-05 25:07:08 is 2004-01-06 01:07:08, and 2004-02-30 is
// 2004-03-01 in that leap year. Separators may be any character, as 2003x12y31 shows, but the
// lengths count: 2003-2-01 has 9 characters instead of 10, and 1:02:03 has 7 instead of 8. The
// 'before' line shows that output written ahead of a failing call is kept.
const OracleCase DATE_CASES[] = {
    {"reading times",
     LOAD_REXXUTIL
     "say SysGetFileDateTime('f') SysGetFileDateTime('f', 'm') SysGetFileDateTime('f', 'Access')\n"
     "say SysGetFileDateTime('link', 'M') SysGetFileDateTime('missing') "
     "SysGetFileDateTime('missing', 'x')\n"
     "exit 0\n",
     FILES "; touch -a -d '2002-01-02 03:04:05' f"},
    {"a wrong letter for a file that exists",
     LOAD_REXXUTIL "say 'before'\nsay SysGetFileDateTime('f', 'x')\nexit 0\n", FILES},
    {"an empty letter",
     LOAD_REXXUTIL "say SysGetFileDateTime('missing', '')\n"
                   "say SysGetFileDateTime('f', '')\nexit 0\n",
     FILES},
    {"setting date and time",
     LOAD_REXXUTIL
     "say SysSetFileDateTime('f', '2003-02-01', '04:05:06') SysGetFileDateTime('f')\n"
     "say SysGetFileDateTime('f', 'a')\n"
     "say SysSetFileDateTime('f', '1960-05-06') SysGetFileDateTime('f')\n"
     "say SysSetFileDateTime('empty', '2003x12y31', '23 59 58') SysGetFileDateTime('empty')\n"
     "exit 0\n",
     FILES},
    {"out-of-range values normalised",
     LOAD_REXXUTIL "say SysSetFileDateTime('f', '2003-13-05', '25:07:08') SysGetFileDateTime('f')\n"
                   "say SysSetFileDateTime('f', '2004-02-30', '') SysGetFileDateTime('f')\n"
                   "exit 0\n",
     FILES},
    {"a missing file", LOAD_REXXUTIL "say SysSetFileDateTime('missing', '2003-02-01')\nexit 0\n",
     FILES},
    {"a date of the wrong length",
     LOAD_REXXUTIL "say 'before'\nsay SysSetFileDateTime('missing', '2003-2-01')\nexit 0\n"},
    {"a time of the wrong length",
     LOAD_REXXUTIL "say 'before'\nsay SysSetFileDateTime('f', '2003-02-01', '1:02:03')\nexit 0\n",
     FILES},
    {"too many arguments", LOAD_REXXUTIL "say SysGetFileDateTime('f', 'm', 'x')\nexit 0\n", FILES},
};

TEST(RexxUtilFileOps, DeletingAsUnderRegina) {
  for (const OracleCase& c : DELETE_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileOps, FoldersAsUnderRegina) {
  for (const OracleCase& c : FOLDER_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileOps, CopyingMovingLinkingAsUnderRegina) {
  for (const OracleCase& c : COPY_MOVE_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileOps, TimesAsUnderRegina) {
  for (const OracleCase& c : DATE_CASES)
    ExpectSameAsRegina(c, UTC);
  // Berlin is two hours ahead of UTC in July, so 12:00:00 must be stored as 10:00:00 UTC. The date
  // command reads that from the file itself, which would expose an error that setting and reading
  // back through RexxUtil cancels out.
  ExpectSameAsRegina(
      {"summer time",
       LOAD_REXXUTIL
       "say SysSetFileDateTime('f', '2003-07-01', '12:00:00') SysGetFileDateTime('f')\n"
       "address system 'date -u -r f +%T'\nexit 0\n",
       FILES},
      {"TZ=Europe/Berlin"});
}

// Omitted date and time mean now: both sides set a time close to the clock.
TEST(RexxUtilFileOps, SettingTimesToNow) {
  // The script checks itself, since the two runs see different clock times. The translate call
  // turns 20240309 into 2024-03-09, and the substr calls take hours, minutes and seconds from
  // positions 12, 15 and 18, so 10:11:12 becomes 36672 seconds since midnight. A gap of up to 2
  // seconds from the clock passes.
  OracleRuns runs =
      RunBoth({"now",
               LOAD_REXXUTIL
               "say SysSetFileDateTime('f') SysSetFileDateTime('empty', , '10:11:12')\n"
               "today = translate('abcd-ef-gh', date('S'), 'abcdefgh')\n"
               "t = SysGetFileDateTime('f')\n"
               "seconds = substr(t, 12, 2) * 3600 + substr(t, 15, 2) * 60 + substr(t, 18, 2)\n"
               "say (left(t, 10) = today) (abs(time('S') - seconds) <= 2)\n"
               "say SysGetFileDateTime('empty') = today '10:11:12'\n"
               "exit 0\n",
               FILES},
              UTC);
  // Regina's output is pinned as well, so that two sides failing alike do not count as agreement.
  EXPECT_EQ(runs.regina.out, "0 0\n1 1\n1\n");
  EXPECT_EQ(runs.packed.out, runs.regina.out);
}

// Regina's library empties a file copied onto itself and makes an empty file
// of a folder it copies; the launcher leaves the file alone and refuses the
// folder with 1.
TEST(RexxUtilFileOps, CopyKeepsData) {
  // The name ./link leads to f through a symlink, so comparing the two names is not enough to
  // notice that source and target are one file.
  OracleRuns runs =
      RunBoth({"onto itself and from a folder",
               LOAD_REXXUTIL "say SysCopyObject('f', 'f') SysCopyObject('f', './link')\n"
                             "say SysCopyObject('full', 'copy')\n"
                             "say chars('f') (stream('copy', 'c', 'query exists') = '')\n"
                             "exit 0\n",
               FILES});
  EXPECT_EQ(runs.regina.out, "0 0\n0\n0 0\n");  // emptied, and a file made
  // Both copies onto itself report 0, the folder gives 1, f still has its 5 bytes, and the last 1
  // says that no file named copy exists.
  EXPECT_EQ(runs.packed.out, "0 0\n1\n5 1\n");
  EXPECT_EQ(runs.packed.err, "");
}

// Across file systems a file is copied and removed as by regina's library;
// a folder, which that library turns into an empty file, is refused with 1
// and nothing is made. /dev/shm is the other file system, reached through
// a link in the folder.
TEST(RexxUtilFileOps, MovingAcrossFileSystems) {
  // Compares device numbers: only when they differ does a move have to copy, since rename cannot
  // cross file systems.
  if (RunProgram({"/bin/sh", "-c", "test \"$(stat -c %d /dev/shm)\" != \"$(stat -c %d .)\""})
          .exitStatus != 0)
    GTEST_SKIP() << "/dev/shm is on this file system";
  // The script lists both folders before it removes the one in /dev/shm, which lies outside the
  // case's own folder. The slash in shm/ makes ls follow the link, and readlink gives rm the real
  // folder instead of the link.
  OracleRuns runs =
      RunBoth({"across",
               LOAD_REXXUTIL
               "say SysMoveObject('f', 'shm/f') SysGetFileDateTime('shm/f') charin('shm/f', 1, 4)\n"
               "say SysMoveObject('empty', 'shm/empty') SysMoveObject('full', 'shm/full')\n"
               "address system 'ls -F . shm/; rm -rf \"$(readlink shm)\"'\n"
               "exit 0\n",
               FILES "; ln -s \"$(mktemp -d /dev/shm/kd-move.XXXXXX)\" shm"},
              UTC);
  EXPECT_EQ(runs.packed.out,
            "0 2001-07-04 12:34:56 data\n1 1\n.:\nempty/\nfull/\nlink@\nshm@\n\nshm/:\nf\n");
  EXPECT_EQ(runs.packed.err, "");
  // The first line, "0 2001-07-04 12:34:56 data" with its newline, is 27 characters long. The
  // comparison stops there because the results for the two folders differ by design.
  EXPECT_EQ(runs.regina.out.substr(0, 27), runs.packed.out.substr(0, 27));  // the file alike
}

}  // namespace
