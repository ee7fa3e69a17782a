// Loading RexxUtil in a self-contained file: the prologue and the four
// loading functions answer as under regina with Debian's RexxUtil, and for
// any other module with regina's code and a message of their own.

#include "rexxutil/rexxutil.h"
#include "tests/rexxutil_oracle.h"
#include "tests/tool_test_support.h"

namespace {

// Runs small REXX scripts twice, under regina and as a file packed by keldoran, and compares what
// they print and how they end. The tables go through ExpectSameAsRegina, which takes regina's run
// as the expected result, so the rows hold no expected text. Where the two sides differ on
// purpose, a test calls RunBoth and checks each side by itself; one test leaves regina out and
// sets the pack tool's warning against the packed file's answer. LIBRARY must stay above the
// tables: some join it into their scripts during static initialization, which follows the order of
// definition.
const std::string LIBRARY = REXXUTIL_LIBRARY_PATH;

// RxFuncAdd answers 0 for success, and RxFuncQuery answers 0 for a registered name and 1 for an
// unknown one. That is why the guarded prologue loads when the query is true. The first row also
// prints symbol('RC'), which is VAR or LIT depending on whether the call has set RC.
const OracleCase PROLOGUE_CASES[] = {
    {"the prologue as calls",
     "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
     "say 'add' result 'rc' symbol('RC')\n"
     "call SysLoadFuncs\n"
     "say 'load' result\n"
     "say SysFileSystemType()\n"
     "exit 0\n"},
    {"the prologue as functions",
     "rc = RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs')\n"
     "say 'add' rc\n"
     "say 'load' SysLoadFuncs() SysLoadFuncs()\n"
     "call SysLoadFuncs\n"
     "say 'again' result\n"
     "exit 0\n"},
    {"the guarded prologue",
     "if RxFuncQuery('SysLoadFuncs') then do\n"
     "  say 'loading'\n"
     "  call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
     "  call SysLoadFuncs\n"
     "end\n"
     "if RxFuncQuery('SysLoadFuncs') then say 'loaded twice'\n"
     "say SysFileSystemType()\n"
     "exit 0\n"},
    {"queries before and after loading",
     "say RxFuncQuery('SysLoadFuncs') RxFuncQuery('SysFileTree')\n"
     "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
     "say RxFuncQuery('SysLoadFuncs') RxFuncQuery('sysloadfuncs') RxFuncQuery('SysFileTree')\n"
     "call SysLoadFuncs\n"
     "say RxFuncQuery('SysFileTree') RxFuncQuery('SYSMKDIR') RxFuncQuery('sysfilesearch')\n"
     "exit 0\n"},
    {"the loaders and built-ins are not registered",
     "say RxFuncQuery('RxFuncAdd') RxFuncQuery('RXFUNCQUERY') RxFuncQuery('RxFuncDrop')\n"
     "say RxFuncQuery('RxFuncErrMsg') RxFuncQuery('SUBSTR') RxFuncQuery('')\n"
     "say RxFuncDrop('RxFuncAdd') RxFuncDrop('RxFuncQuery') RxFuncDrop('nothing')\n"
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil') RxFuncQuery('RxFuncAdd')\n"
     "exit 0\n"},
    {"a second RxFuncAdd of a name",
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs')\n"
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs')\n"
     "say RxFuncAdd('sysloadfuncs', 'rexxutil', 'SysDropFuncs')\n"
     "call SysLoadFuncs\n"
     "say RxFuncAdd('SysFileTree', 'RexxUtil')\n"
     "exit 0\n"},
    {"a function before loading, by RxFuncAdd alone",
     "say RxFuncAdd('SysFileSystemType', 'RexxUtil')\n"
     "say SysFileSystemType() RxFuncQuery('SysFileSystemType') RxFuncQuery('SysLoadFuncs')\n"
     "exit 0\n"},
};

// The module names regina takes for RexxUtil, and entries in any case.
const OracleCase MODULE_CASES[] = {
    {"RexxUtil in any case",
     "say RxFuncAdd('A1', 'REXXUTIL', 'SysFileSystemType') RxFuncAdd('A2', 'rexxutil', "
     "'SysFileSystemType') RxFuncAdd('A3', 'rExXuTiL', 'sysfilesystemtype')\n"
     "say a1() a2() a3()\n"
     "exit 0\n"},
    {"regutil as written",
     "say RxFuncAdd('A1', 'regutil', 'SysFileSystemType')\n"
     "say a1()\n"
     "exit 0\n"},
    {"the library's path",
     std::string("say RxFuncAdd('A1', '") + LIBRARY + "', 'SysFileSystemType')\n" +
         "say RxFuncAdd('A2', '/usr/lib/x86_64-linux-gnu//regina-rexx/./3.6/../3.6/libregutil.so', "
         "'SysFileSystemType')\n"
         "say a1() a2()\n"
         "exit 0\n"},
    {"the entry defaults to the name",
     "say RxFuncAdd('SysFileSystemType', 'RexxUtil')\n"
     "say SysFileSystemType()\n"
     "exit 0\n"},
    {"an alias keeps working after SysDropFuncs",
     "say RxFuncAdd('KdType', 'RexxUtil', 'SysFileSystemType')\n" LOAD_REXXUTIL
     "say SysDropFuncs() RxFuncQuery('SysFileSystemType') RxFuncQuery('KdType')\n"
     "say RxFuncQuery('SysLoadFuncs') RxFuncQuery('SysDropFuncs') KdType()\n"
     "exit 0\n"},
};

// Failures with the RexxUtil module: regina's codes and messages.
const OracleCase FAILURE_CASES[] = {
    {"an entry RexxUtil lacks",
     "say RxFuncAdd('X', 'RexxUtil', 'NoSuchFunction')\n"
     "say RxFuncErrMsg()\n"
     "say RxFuncAdd('Y', 'RexxUtil', 'SysFileTree ') RxFuncQuery('Y')\n"
     "say RxFuncErrMsg()\n"
     "say RxFuncAdd('Z', 'RexxUtil', '')\n"
     "say RxFuncErrMsg()\n"
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs') RxFuncErrMsg()\n"
     "exit 0\n"},
    {"a second add keeps the last message",
     "call RxFuncAdd 'X', 'RexxUtil', 'Nothing'\n"
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs')\n"
     "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs') RxFuncErrMsg()\n"
     "exit 0\n"},
    {"SysLoadFuncs with an argument",
     "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
     "say 'before'\n"
     "call SysLoadFuncs 'x'\n"
     "exit 0\n"},
    {"SysDropFuncs with an argument", LOAD_REXXUTIL "x = SysDropFuncs(1)\nexit 0\n"},
    {"a wrong call caught", LOAD_REXXUTIL "signal on syntax\n"
                                          "x = SysDropFuncs(1)\n"
                                          "exit 0\n"
                                          "syntax: say condition('C') rc condition('D'); exit 3\n"},
};

// Dropping: RxFuncDrop and SysDropFuncs take the functions away again.
const OracleCase DROP_CASES[] = {
    {"RxFuncDrop of a loaded function",
     LOAD_REXXUTIL "say RxFuncDrop('sysfilesystemtype') RxFuncQuery('SysFileSystemType')\n"
                   "say RxFuncDrop('SysFileSystemType') RxFuncQuery('SysMkDir')\n"
                   "say RxFuncAdd('SysFileSystemType', 'RexxUtil') SysFileSystemType()\n"
                   "exit 0\n"},
    {"SysDropFuncs and loading again",
     LOAD_REXXUTIL "say SysDropFuncs() RxFuncQuery('SysFileTree') RxFuncQuery('SysLoadFuncs')\n"
                   "say RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs') SysLoadFuncs()\n"
                   "say RxFuncQuery('SysFileTree') SysFileSystemType()\n"
                   "exit 0\n"},
    {"SysLoadFuncs keeps a name already registered",
     "call RxFuncAdd 'SysMkDir', 'RexxUtil', 'SysFileSystemType'\n" LOAD_REXXUTIL
     "say SysMkDir('x')\n"
     "exit 0\n"},
    {"a loader's name taken over and given back",
     "say RxFuncAdd('RxFuncErrMsg', 'RexxUtil', 'SysFileSystemType')\n"
     "say RxFuncErrMsg() RxFuncQuery('RxFuncErrMsg')\n"
     "say RxFuncDrop('RxFuncErrMsg') RxFuncQuery('RxFuncErrMsg')\n"
     "say RxFuncAdd('X', 'RexxUtil', 'Nothing') RxFuncErrMsg()\n"
     "exit 0\n"},
};

// Every name that SysLoadFuncs registers in Debian's library.
constexpr const char* ALL_NAMES[] = {
    "RegMultiStemSort",
    "RegStemDoOver",
    "RegStemRead",
    "RegStemSearch",
    "RegStemWrite",
    "RxMessageBox",
    "RxWinExec",
    "SysAddRexxMacro",
    "SysBootDrive",
    "SysClearRexxMacroSpace",
    "SysCloseEventSem",
    "SysCloseMutexSem",
    "SysCls",
    "SysCopyObject",
    "SysCreateEventSem",
    "SysCreateMutexSem",
    "SysCreateShadow",
    "SysCurPos",
    "SysCurState",
    "SysDriveInfo",
    "SysDriveMap",
    "SysDropFuncs",
    "SysDropRexxMacro",
    "SysDumpVariables",
    "SysFileDelete",
    "SysFileSearch",
    "SysFileSystemType",
    "SysFileTree",
    "SysFromUnicode",
    "SysGetErrorText",
    "SysGetFileDateTime",
    "SysGetKey",
    "SysIni",
    "SysLinVer",
    "SysLoadFuncs",
    "SysLoadRexxMacroSpace",
    "SysMkDir",
    "SysMoveObject",
    "SysOpenEventSem",
    "SysOpenMutexSem",
    "SysOS2Ver",
    "SysPostEventSem",
    "SysPulseEventSem",
    "SysQueryProcess",
    "SysQueryRexxMacro",
    "SysReleaseMutexSem",
    "SysReorderRexxMacro",
    "SysRequestMutexSem",
    "SysResetEventSem",
    "SysRmDir",
    "SysSaveRexxMacroSpace",
    "SysSearchPath",
    "SysSetFileDateTime",
    "SysSetPriority",
    "SysSleep",
    "SysStemCopy",
    "SysStemDelete",
    "SysStemInsert",
    "SysStemSort",
    "SysSwitchSession",
    "SysSystemDirectory",
    "SysTempFileName",
    "SysTextScreenRead",
    "SysTextScreenSize",
    "SysToUnicode",
    "SysUtilVersion",
    "SysVersion",
    "SysVolumeLabel",
    "SysWaitEventSem",
    "SysWaitNamedPipe",
    "SysWinDecryptFile",
    "SysWinEncryptFile",
    "SysWinVer",
};

// A mismatch is recorded under the case's name and the loop goes on to the next row. A script that
// cannot be packed is different: Prepare throws, and the remaining rows do not run.
TEST(RexxUtilLoading, PrologueAsUnderRegina) {
  for (const OracleCase& c : PROLOGUE_CASES)
    ExpectSameAsRegina(c);
}

// Most rows register aliases such as A1 and then call them, so a row shows both that the module
// name was accepted and that the alias reaches the right entry.
TEST(RexxUtilLoading, ModuleNamesAsUnderRegina) {
  for (const OracleCase& c : MODULE_CASES)
    ExpectSameAsRegina(c);
}

// Where regina ends on an uncaught error N with status Status8(-N), PackedStatusFor expects
// Status8(1012) from the packed file. The row that catches its error and exits with 3 prints no
// "Error N running", so there 3 itself is expected.
TEST(RexxUtilLoading, FailuresAsUnderRegina) {
  for (const OracleCase& c : FAILURE_CASES)
    ExpectSameAsRegina(c);
}

// The row that registers SysMkDir for the entry SysFileSystemType does so before loading; its last
// line then shows which of the two functions SysLoadFuncs left under that name.
TEST(RexxUtilLoading, DroppingAsUnderRegina) {
  for (const OracleCase& c : DROP_CASES)
    ExpectSameAsRegina(c);
}

// All 73 are registered by SysLoadFuncs and dropped by SysDropFuncs.
TEST(RexxUtilLoading, EveryFunctionLoadsAndDrops) {
  // One script holds both rounds: load, query the 73 names, drop, query them again. That makes 146
  // lines of output from a single packed file.
  std::string script = LOAD_REXXUTIL;
  // Nothing else checks the list's length. Without this, a name lost from the table would only
  // make the test ask less, and it would still pass.
  static_assert(std::size(ALL_NAMES) == 73);
  // Each line prints the name before the answer, as in "SysCls 0" once loaded, so a difference in
  // the output tells which function it concerns.
  for (const char* name : ALL_NAMES)
    script += std::string("say '") + name + "' RxFuncQuery('" + name + "')\n";
  // CALL puts the answer in RESULT and prints nothing, so the output holds query lines alone.
  // SysDropFuncs is itself in the list and has to vanish with the rest.
  script += "call SysDropFuncs\n";
  // The same queries again, now expected to answer 1 where the first round answered 0.
  for (const char* name : ALL_NAMES)
    script += std::string("say '") + name + "' RxFuncQuery('" + name + "')\n";
  script += "exit 0\n";
  ExpectSameAsRegina({"all names", script});
}

// Any other module: regina cannot load it either where it is not
// installed, and answers 40; the self-contained file answers 40 too, for
// every module it does not carry, with a message of its own that names the
// module. A module of '' is regina's own program, which lacks the entry: 50.
const OracleCase OTHER_MODULE_CASES[] = {
    {"another module", "say RxFuncAdd('SockLoadFuncs', 'rxsock', 'SockLoadFuncs')\nexit 0\n"},
    {"names regina refuses for RexxUtil",
     "say RxFuncAdd('A', 'REGUTIL', 'SysMkDir') RxFuncAdd('B', 'libregutil', 'SysMkDir') "
     "RxFuncAdd('C', 'rexxutil.dll', 'SysMkDir') RxFuncAdd('D', '', 'SysMkDir')\n"
     "say RxFuncAdd('E', '" +
         LIBRARY + "/', 'SysMkDir') RxFuncAdd('F', '" + LIBRARY + "/.', 'SysMkDir')\n" +
         "say RxFuncQuery('A') RxFuncQuery('D') RxFuncQuery('E') RxFuncQuery('F')\n"
         "exit 0\n"},
    {"a module checked before the name",
     LOAD_REXXUTIL "say RxFuncAdd('SysMkDir', 'rxsock', 'SysMkDir') RxFuncQuery('SysMkDir')\n"
                   "exit 0\n"},
    {"no message before any RxFuncAdd", "say '['RxFuncErrMsg()']'\nexit 0\n"},
    {"RexxUtil keeps the last message",
     "call RxFuncAdd 'X', 'rxsock', 'X'\n" LOAD_REXXUTIL "say length(RxFuncErrMsg()) > 0\n"
     "exit 0\n"},
};

// These rows print codes, and of a failure message only whether its length is above 0, because the
// texts differ between the two sides. The wording is checked in the next test.
TEST(RexxUtilLoading, OtherModulesAnswerAsUnderRegina) {
  for (const OracleCase& c : OTHER_MODULE_CASES)
    ExpectSameAsRegina(c);
}

// The message after a module the file does not carry names it and says
// what the file can load; regina's names the library it failed to open.
TEST(RexxUtilLoading, OtherModulesAreNamedInTheMessage) {
  // Near misses stand beside plainly foreign modules: 'RexxUtil' loads but 'RexxUtil/' does not,
  // and 'regutil' is taken only in lower case.
  const char* modules[] = {"rxsock", "RexxUtil/", "/opt/lib/librxsock.so", "REGUTIL"};
  for (const char* module : modules) {
    SCOPED_TRACE(module);
    // The script asks for the message twice, after the failed add and again after a successful
    // one, to show whether success clears it.
    OracleRuns runs = RunBoth({module, std::string("call RxFuncAdd 'X', '") + module +
                                           "', 'X'\nsay result\nsay RxFuncErrMsg()\n"
                                           "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', "
                                           "'SysLoadFuncs'\nsay result RxFuncErrMsg()\nexit 0\n"});
    // The module has to appear exactly as the script spelled it, with its case and slashes kept.
    std::string message = std::string("module \"") + module +
                          "\" not loaded: a self-contained file loads only RexxUtil (a file "
                          "packed --shared loads the installed packages)";
    // Three lines are expected: the code 40, the message, then 0 followed by the same message,
    // since a successful RxFuncAdd leaves the last message standing.
    EXPECT_EQ(runs.packed.out, "40\n" + message + "\n0 " + message + "\n");
    // Regina's wording depends on the library it tried to open, so just the code's line and a
    // fixed fragment of the message are compared.
    EXPECT_EQ(runs.regina.out.substr(0, 3), "40\n");
    EXPECT_NE(runs.regina.out.find("dlopen() failed"), std::string::npos) << runs.regina.out;
    // A module that cannot be loaded is an answer to the caller and not a REXX error, so the
    // script runs on to its own exit 0.
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
}

// keldoran pack warns of a module exactly when the self-contained file
// cannot load it: the tool and the launcher read one list of names.
TEST(RexxUtilLoading, PackWarnsOfTheModulesTheFileCannotLoad) {
  // The spelling with "/usr//lib/../lib/" relies on LIBRARY starting with "/usr/lib/": substr(9)
  // drops those nine characters, and the result names the same file by another path.
  const std::string modules[] = {"RexxUtil",      "rexxUTIL",
                                 "regutil",       "REGUTIL",
                                 LIBRARY,         "/usr//lib/../lib/" + LIBRARY.substr(9),
                                 LIBRARY + "/",   LIBRARY + "/.",
                                 "libregutil.so", "rxsock"};
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex",
              "say RxFuncAdd('SysLoadFuncs', '" + module + "', 'SysLoadFuncs')\nexit 0\n");
    RunResult pack = RunTool({"pack", "s.rex", "-o", "s"}, dir);
    // A warning must not make packing fail. Without a packed file the steps below mean nothing, so
    // this stops the test.
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    RunResult run = RunProgram({dir + "/s"});
    // Other output has to be ruled out first. A file that crashed and printed nothing would differ
    // from "0\n" and so pass below as one that cannot load the module, if the tool had warned.
    ASSERT_TRUE(run.out == "0\n" || run.out == "40\n") << run.out;
    bool warned = pack.err.find("calls RxFuncAdd for the module") != std::string::npos;
    // Comparing the two truth values catches a missing warning as well as a needless one: RexxUtil
    // gives 0 and no warning, rxsock gives 40 and a warning.
    EXPECT_EQ(warned, run.out != "0\n") << pack.err;
  }
}

// Without RxFuncAdd nothing of RexxUtil is there: a function is a routine
// not found, as before (regina would run it as a command).
TEST(RexxUtilLoading, NothingRegisteredWithoutLoading) {
  OracleRuns runs = RunBoth({"unloaded",
                             "say RxFuncQuery('SysFileTree') RxFuncQuery('SysLoadFuncs')\n"
                             "call SysFileSystemType\n"
                             "exit 0\n"});
  // Regina's later output comes from trying the name as a command, so the comparison stops after
  // the first four characters, "1 1\n".
  EXPECT_EQ(runs.regina.out.substr(0, 4), "1 1\n");
  EXPECT_EQ(runs.packed.out, "1 1\n");
  // The name is in capitals because REXX uppercases a symbol used as a routine name.
  EXPECT_NE(runs.packed.err.find("Error 43.1: Could not find routine \"SYSFILESYSTEMTYPE\""),
            std::string::npos)
      << runs.packed.err;
  // Written out instead of taken from PackedStatusFor, because regina does not end with this error
  // here.
  EXPECT_EQ(runs.packed.exitStatus, Status8(1012));
}

// The interpreter's own loaders check their argument counts with error
// 40.3 and 40.4; a registered function can raise only plain error 40. The
// status and the first lines agree, the sub-message is missing.
TEST(RexxUtilLoading, WrongArgumentCountsRaisePlainError40) {
  // RxFuncAdd takes two or three arguments, so one and four are tried; RxFuncQuery takes one, so
  // none and two.
  const char* calls[] = {"RxFuncAdd('SysLoadFuncs')",
                         "RxFuncAdd('a', 'RexxUtil', 'b', 'c')",
                         "RxFuncQuery()",
                         "RxFuncQuery('a', 'b')",
                         "RxFuncDrop()",
                         "RxFuncErrMsg('x')"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    OracleRuns runs = RunBoth({call, std::string("say 'before'\nx = ") + call + "\nexit 0\n"});
    // This line shows that the script had started, so the error arose when the call ran.
    EXPECT_EQ(runs.packed.out, "before\n");
    EXPECT_EQ(runs.regina.out, "before\n");
    // The dot matters: it matches regina's sub-message, such as "Error 40.3", which the packed
    // file does not print.
    EXPECT_NE(runs.regina.err.find("Error 40."), std::string::npos) << runs.regina.err;
    // The whole text is compared, so an added sub-message would fail here. PROGRAM is what
    // MaskPaths puts in place of the path of the script or packed file.
    EXPECT_EQ(runs.packed.err,
              "     2 +++ x = " + std::string(call) +
                  "\nError 40 running \"PROGRAM\", line 2: Incorrect call to routine\n");
    // ErrorNumber passes over "Error 40.3", where a dot follows the digits, and takes 40 from
    // "Error 40 running". If regina's status is Status8(-40), the packed file must end with
    // Status8(1012).
    EXPECT_EQ(runs.packed.exitStatus, PackedStatusFor(runs.regina));
  }
}

}  // namespace
