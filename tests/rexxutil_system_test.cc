// RexxUtil's time, version, process and code page functions and the OS/2
// stubs, held to regina with Debian's RexxUtil. Values that differ per
// machine or run are compared with what each script computes itself.

#include "tests/rexxutil_oracle.h"

namespace {

// The prologue, the body, then TRY, which shows what an expression gives
// or the error it raises.
std::string Script(const std::string& body) {
  // The code page bodies receive their results in st., the one stem passed on here.
  return ScriptWithTry(body, "st.");
}

// Runs a script packed, without regina: for what regina's RexxUtil would
// hang on. A run longer than a minute is killed.
RunResult RunPackedOnly(const std::string& script, const std::string& setup = "") {
  std::string dir = TempDir();
  std::string packed = dir + "/prog";
  WritePacked(packed, script);
  // The newline before the closing brace ends the setup even when it finishes with "&", where a
  // semicolon would be a syntax error. ":" stands in for an empty setup, as the shell does not
  // accept empty braces. The script runs only if the setup succeeds, and exec puts timeout in the
  // shell's place, so the status returned is the one timeout gives.
  return RunProgram({"/bin/sh", "-c",
                     "cd " + dir + " && { " + (setup.empty() ? ":" : setup) +
                         "\n} && exec timeout 60 " + packed});
}

// The arguments cover the forms a number can take: none at all, text, a fraction without a leading
// digit, a leading blank, and a time below one microsecond. They are kept tiny because each is
// really waited for, once per run.
const OracleCase SLEEP_CASES[] = {
    {"short and empty sleeps", Script("call try \"SysSleep(0)\"\n"
                                      "call try \"SysSleep('')\"\n"
                                      "call try \"SysSleep('x')\"\n"
                                      "call try \"SysSleep(0.01)\"\n"
                                      "call try \"SysSleep('.02')\"\n"
                                      "call try \"SysSleep(' 0')\"\n"
                                      "call try \"SysSleep('0.0000001')\"\n")},
    {"no argument", Script("call SysSleep\n")},
    {"two arguments", Script("call SysSleep 0, 0\n")},
};

TEST(RexxUtilSystem, SysSleep) {
  for (const OracleCase& c : SLEEP_CASES)
    ExpectSameAsRegina(c);
}

// The original waits about 136 years for -1.
TEST(RexxUtilSystem, SysSleepDoesNotWaitForNegativeTimes) {
  // SAY prints only after all three calls have returned, so a single long wait leaves the output
  // empty and ends in the one minute limit, with a status other than 0.
  RunResult run = RunPackedOnly(Script("say SysSleep(-1) SysSleep('-0.5') SysSleep(' -3')\n"));
  EXPECT_EQ(run.out, "0 0 0\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// expected is built as name, blank, version, dot, release; the dot touches both its neighbours, so
// no blank gets in there. The files must be written before LINEIN reads them. The fixed answers
// are printed as they are, since they do not depend on the machine.
const OracleCase VERSION_CASES[] = {
    // The version is the system's: the script compares it with uname's
    // answer in either run.
    {"the system's name, version and release",
     Script("address system 'uname -s > s.txt; uname -v > v.txt; uname -r > r.txt'\n"
            "expected = linein('s.txt') linein('v.txt')'.'linein('r.txt')\n"
            "say SysVersion() == expected SysLinVer() == expected\n"
            "say SysWinVer(1, 2) == expected SysOS2Ver('x') == expected\n"
            "say SysUtilVersion() SysUtilVersion(1, 2, 3)\n")},
    {"fixed answers",
     Script("say SysBootDrive() SysBootDrive(1, 2) SysSystemDirectory() SysSystemDirectory(1)\n")},
};

TEST(RexxUtilSystem, Versions) {
  for (const OracleCase& c : VERSION_CASES)
    ExpectSameAsRegina(c);
}

// /proc/self means whichever process opens it, so the script has to read the file itself; a
// command run through ADDRESS SYSTEM would find its own id there. The times are not printed, as
// they differ between the two runs. The priorities step over both ends of each range: 5 and 6, 0
// and -1 for the first argument, -20 and -21 for the second.
const OracleCase PROCESS_CASES[] = {
    // The process id is compared with the one the process reads for
    // itself.
    {"what a process tells",
     Script("self = word(linein('/proc/self/stat'), 1)\n"
            "say SysQueryProcess('PID') = self SysQueryProcess('pid') = self\n"
            "call try \"SysQueryProcess('tid')\"\n"
            "call try \"SysQueryProcess('PPRIO')\"\n"
            "call try \"SysQueryProcess('Tprio')\"\n"
            "t = SysQueryProcess('PTIME'); say datatype(t, 'W') t >= 0\n"
            "t = SysQueryProcess('ttime'); say datatype(t, 'W') t >= 0\n"
            "call try \"SysQueryProcess('x')\"\n"
            "call try \"SysQueryProcess('')\"\n"
            "call try \"SysQueryProcess(' PID')\"\n"
            "call try \"SysQueryProcess('pid', 1)\"\n")},
    {"no argument", Script("say SysQueryProcess()\n")},
    {"priorities", Script("call try \"SysSetPriority(0, 0)\"\n"
                          "call try \"SysSetPriority(5, -20)\"\n"
                          "call try \"SysSetPriority(2, 3)\"\n"
                          "call try \"SysSetPriority('x', 'y')\"\n"
                          "call try \"SysSetPriority(, 0)\"\n"
                          "call try \"SysSetPriority(6, 0)\"\n"
                          "call try \"SysSetPriority(-1, 0)\"\n"
                          "call try \"SysSetPriority(0, 21)\"\n"
                          "call try \"SysSetPriority(0, -21)\"\n"
                          "call try \"SysSetPriority(0, 0, 0)\"\n")},
    {"priority with one argument", Script("call SysSetPriority 0\n")},
};

TEST(RexxUtilSystem, Processes) {
  for (const OracleCase& c : PROCESS_CASES)
    ExpectSameAsRegina(c);
}

// The texts come from the C library of the machine, so they are compared between the runs and not
// written down here. ' 13' and '13abc' test how much of the argument is read as a number, and 9999
// and -5 are numbers without an error of their own.
const OracleCase ERROR_TEXT_CASES[] = {
    {"texts of the C library", Script("call try \"SysGetErrorText(2)\"\n"
                                      "call try \"SysGetErrorText(0)\"\n"
                                      "call try \"SysGetErrorText(' 13')\"\n"
                                      "call try \"SysGetErrorText('13abc')\"\n"
                                      "call try \"SysGetErrorText('')\"\n"
                                      "call try \"SysGetErrorText('x')\"\n"
                                      "call try \"SysGetErrorText(9999)\"\n"
                                      "call try \"SysGetErrorText(-5)\"\n"
                                      "call try \"SysGetErrorText(1, 2)\"\n")},
    {"no argument", Script("say SysGetErrorText()\n")},
};

TEST(RexxUtilSystem, SysGetErrorText) {
  for (const OracleCase& c : ERROR_TEXT_CASES)
    ExpectSameAsRegina(c);
}

// 'file.txt/x' uses a plain file as a directory, so its open fails for another reason than that of
// 'missing'. Pipes are left out of this table because regina's run would block on one.
const OracleCase PIPE_CASES[] = {
    {"files that are ready and names that are not there",
     Script("call try \"SysWaitNamedPipe('file.txt')\"\n"
            "call try \"SysWaitNamedPipe('file.txt', 10)\"\n"
            "call try \"SysWaitNamedPipe('folder', 10)\"\n"
            "call try \"SysWaitNamedPipe('missing', 10)\"\n"
            "call try \"SysWaitNamedPipe('missing')\"\n"
            "call try \"SysWaitNamedPipe('missing', 'x')\"\n"
            "call try \"SysWaitNamedPipe('')\"\n"
            "call try \"SysWaitNamedPipe(, 5)\"\n"
            "call try \"SysWaitNamedPipe('file.txt/x', 5)\"\n"
            "call try \"SysWaitNamedPipe('x', 1, 2)\"\n"),
     "echo hi > file.txt; mkdir folder"},
    {"no argument", Script("call SysWaitNamedPipe\n")},
};

TEST(RexxUtilSystem, SysWaitNamedPipe) {
  for (const OracleCase& c : PIPE_CASES)
    ExpectSameAsRegina(c);
}

// The original blocks in the open of a pipe that nobody writes to, for
// ever; this one runs into the timeout, and sees input that comes.
TEST(RexxUtilSystem, SysWaitNamedPipeOnAPipeWithoutWriter) {
  // The writer starts after one second, so the first two calls must be over by then and the third
  // must still be waiting. Its output goes to /dev/null, or the background job would keep the
  // script's output open. Opening a pipe for writing blocks until there is a reader; the inner
  // timeout ends the writer if none comes.
  RunResult run = RunPackedOnly(
      Script("say SysWaitNamedPipe('fifo', 100)\n"
             "say SysWaitNamedPipe('fifo', 0)\n"
             "say SysWaitNamedPipe('fifo', 20000)\n"),
      "mkfifo fifo; (sleep 1; timeout 30 sh -c 'echo data > fifo') >/dev/null 2>&1 &");
  // 1460 is the answer when the time runs out, even with a time of 0, and 0 the answer once there
  // is data to read.
  EXPECT_EQ(run.out, "1460\n1460\n0\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The bars and brackets make an empty answer visible. The closing 'ls' shows whether the calls
// that name files left any behind or removed file.txt. The last case calls outside TRY, so there
// the error ends the script itself.
const OracleCase STUB_CASES[] = {
    {"answers",
     Script("say SysDriveMap() '|' SysVolumeLabel(1, 2, 3) '|' SysSwitchSession() '|'\n"
            "say RxMessageBox('x') '|' RxWinExec('x') '|' SysDriveMap(1,2,3,4,5,6,7,8)\n"
            "say SysWinEncryptFile('x') SysWinDecryptFile('file.txt')\n"
            "say SysAddRexxMacro('a', 'b') SysAddRexxMacro('a', 'b', 'B') "
            "SysClearRexxMacroSpace()\n"
            "say SysDropRexxMacro('a') SysLoadRexxMacroSpace('f') SysSaveRexxMacroSpace('f')\n"
            "say '['SysQueryRexxMacro('a')']' SysReorderRexxMacro('a', 'B')\n"
            "address system 'ls'\n"),
     "echo hi > file.txt"},
    {"argument counts", Script("call try \"SysAddRexxMacro(, )\"\n"
                               "call try \"SysAddRexxMacro('a')\"\n"
                               "call try \"SysAddRexxMacro('a', 'b', 'c', 'd')\"\n"
                               "call try \"SysClearRexxMacroSpace(1)\"\n"
                               "call try \"SysDropRexxMacro()\"\n"
                               "call try \"SysDropRexxMacro(1, 2)\"\n"
                               "call try \"SysLoadRexxMacroSpace()\"\n"
                               "call try \"SysSaveRexxMacroSpace()\"\n"
                               "call try \"SysQueryRexxMacro(1, 2)\"\n"
                               "call try \"SysReorderRexxMacro('a')\"\n"
                               "call try \"SysReorderRexxMacro('a', 'b', 'c')\"\n"
                               "call try \"SysWinEncryptFile()\"\n"
                               "call try \"SysWinDecryptFile(1, 2)\"\n")},
    {"ends the script", Script("call SysQueryRexxMacro\n")},
};

TEST(RexxUtilSystem, Stubs) {
  for (const OracleCase& c : STUB_CASES)
    ExpectSameAsRegina(c);
}

// 41e9 in ISO-8859-1 and 41c3a9 in UTF-8 are the same two letters, so both should give the same
// UTF-16 text, low byte first. The failing inputs are a UTF-8 sequence cut short, an unknown code
// page, the euro sign (ac20), which ISO-8859-1 lacks, and half a UTF-16 unit. SysToUnicode takes
// the stem as its fourth argument, SysFromUnicode as its fifth.
const OracleCase UNICODE_CASES[] = {
    {"through iconv",
     Script("u = SysToUnicode('41e9'x, 'ISO-8859-1', , 'st.'); say u c2x(st.!text)\n"
            "u = SysToUnicode('41c3a9'x, 'UTF-8', , 'st'); say u c2x(st.!text)\n"
            "u = SysToUnicode('41e9'x, 'UTF-8', , 'st.'); say u '['st.!text']'\n"
            "u = SysToUnicode('abc', 'nonesuch', , 'st.'); say u '['st.!text']'\n"
            "u = SysToUnicode('', 'ISO-8859-1', , 'st.'); say u '['st.!text']'\n"
            "u = SysFromUnicode('4100e900'x, 'ISO-8859-1', , , 'st.')\n"
            "say u c2x(st.!text) '['st.!usedDefaultChar']'\n"
            "u = SysFromUnicode('4100ac20'x, 'ISO-8859-1', , , 'st.'); say u '['st.!text']'\n"
            "u = SysFromUnicode('41'x, 'ISO-8859-1', , , 'st.'); say u '['st.!text']'\n")},
    {"argument counts", Script("call try \"SysToUnicode('a', , , )\"\n"
                               "call try \"SysToUnicode('a', 'UTF-8', , 's.', 'x')\"\n"
                               "call try \"SysFromUnicode('a', , , 's.')\"\n"
                               "call try \"SysFromUnicode('a', , , , 's.', 'x')\"\n")},
};

TEST(RexxUtilSystem, CodePages) {
  for (const OracleCase& c : UNICODE_CASES)
    ExpectSameAsRegina(c);
}

// The original never sets the result on its own code pages, codes UTF-8
// wrongly above U+07FF and crashes on bytes beyond ASCII in the C locale.
TEST(RexxUtilSystem, CodePagesOfItsOwn) {
  // st. is not dropped between the calls, so an empty text after a failure means that the call
  // cleared what the one before had left.
  OracleRuns runs = RunBoth(
      {"ASCII, UTF-8, UTF-16",
       Script("u = SysToUnicode('abc', , , 'st.'); say u c2x(st.!text)\n"
              "u = SysToUnicode('41e9'x, 'ACP', , 'st.'); say u '['st.!text']'\n"
              "u = SysToUnicode('41c3a9e282acf09f9880'x, 'UTF8', , 'st.'); say u c2x(st.!text)\n"
              "u = SysToUnicode('c0af'x, 'UTF8', , 'st.'); say u '['st.!text']'\n"
              "u = SysFromUnicode('4100ac203dd800de'x, 'UTF8', , , 'st.'); say u c2x(st.!text)\n"
              "u = SysFromUnicode('41003dd8'x, 'UTF8', , , 'st.'); say u '['st.!text']'\n"
              "u = SysFromUnicode('41004200'x, 'OEMCP', , , 'st.'); say u st.!text\n"
              "u = SysFromUnicode('4100e900'x, '', , , 'st.'); say u '['st.!text']'\n"
              "u = SysFromUnicode('4100e900'x, 'latin1', , , 'st.'); say u c2x(st.!text)\n")});
  // The four characters of the third line take 1, 2, 3 and 4 bytes in UTF-8; the last becomes the
  // pair D83D DE00, stored as 3DD800DE. c0af is an overlong form and is refused. The two
  // directions report failure differently: SysToUnicode answers 1113, while SysFromUnicode answers
  // 0 with an empty text, as for the half pair 3dd8 and for e9 with an empty code page name.
  EXPECT_EQ(runs.packed.out,
            "0 610062006300\n"
            "1113 []\n"
            "0 4100E900AC203DD800DE\n"
            "1113 []\n"
            "0 41E282ACF09F9880\n"
            "0 []\n"
            "0 AB\n"
            "0 []\n"
            "0 41E9\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
}

}  // namespace
