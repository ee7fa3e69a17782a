// A file packed with the shared launcher loads function packages as regina
// does: Debian's RexxUtil (regutil) gives the same output through both.

#include <gtest/gtest.h>

#include "tests/tool_test_support.h"

namespace {

// SysLoadFuncs, SysFileTree, SysStemSort (a stem function), SysTempFileName,
// SysFileDelete and SysSleep, with output that is the same on every run.
const char SCRIPT[] =
    "parse arg dir\n"
    "call RxFuncAdd 'SysLoadFuncs', 'regutil', 'SysLoadFuncs'\n"
    "call SysLoadFuncs\n"
    "say 'loaded' RxFuncQuery('SysFileTree') RxFuncQuery('SysNoSuchFunction')\n"
    "call SysFileTree dir'/*.txt', 'files.', 'FO'\n"
    "say 'found' files.0\n"
    "call SysStemSort 'files.', 'D'\n"
    "do i = 1 to files.0\n"
    "  say substr(files.i, lastpos('/', files.i) + 1)\n"
    "end\n"
    "temp = SysTempFileName(dir'/tmp.\?\?\?')\n"
    "say 'temp' left(temp, length(dir) + 5) length(temp) (stream(temp, 'c', 'query exists') = '')\n"
    "call lineout temp, 'x'\n"
    "call lineout temp\n"
    "say 'delete' SysFileDelete(temp) SysFileDelete(temp)\n"
    "say 'sleep' SysSleep(0.1)\n"
    "exit 0\n";

TEST(FunctionPackage, RexxUtilWorksAsUnderRegina) {
  std::string dir = TempDir(), files = TempDir();
  for (const char* name : {"b.txt", "a.txt", "c.txt", "other.dat"})
    WriteFile(files + "/" + name, "");
  WriteFile(dir + "/util.rex", SCRIPT);

  RunResult pack = RunTool({"pack", dir + "/util.rex", "-o", dir + "/util", "--shared"});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  EXPECT_EQ(pack.err, "");  // no warning: the shared launcher loads packages

  RunResult regina = RunProgram({"/usr/bin/regina", dir + "/util.rex", files});
  ASSERT_EQ(regina.exitStatus, 0) << regina.err;
  ASSERT_NE(regina.out.find("c.txt\nb.txt\na.txt\n"), std::string::npos) << regina.out;
  RunResult packed = RunProgram({dir + "/util", files});
  EXPECT_EQ(packed.out, regina.out);
  EXPECT_EQ(packed.err, regina.err);
  EXPECT_EQ(packed.exitStatus, regina.exitStatus);
  EXPECT_EQ(FolderEntries(files),
            (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "other.dat"}));
}

// The shared launcher keeps Regina's own loaders: for a module that is not
// there it answers as regina does, not as the self-contained launcher.
TEST(FunctionPackage, TheSharedLauncherLoadsAsRegina) {
  std::string dir = TempDir();
  WriteFile(dir + "/other.rex",
            "say RxFuncAdd('SockLoadFuncs', 'rxsock', 'SockLoadFuncs')\n"
            "say RxFuncErrMsg()\n"
            "say RxFuncAdd('SysLoadFuncs', 'regutil', 'SysLoadFuncs') RxFuncQuery('SysLoadFuncs')\n"
            "exit 0\n");
  RunResult pack = RunTool({"pack", dir + "/other.rex", "-o", dir + "/other", "--shared"});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  RunResult regina = RunProgram({"/usr/bin/regina", dir + "/other.rex"});
  ASSERT_EQ(regina.out.substr(0, 3), "40\n");
  RunResult packed = RunProgram({dir + "/other"});
  EXPECT_EQ(packed.out, regina.out);
  EXPECT_EQ(packed.exitStatus, 0);
}

// The self-contained launcher carries RexxUtil: the usual prologue loads it
// with no warning, and the functions run as under regina.
TEST(FunctionPackage, TheSelfContainedLauncherCarriesRexxUtil) {
  std::string dir = TempDir(), files = TempDir();
  for (const char* name : {"b.txt", "a.txt", "other.dat"})
    WriteFile(files + "/" + name, "");
  WriteFile(dir + "/util.rex",
            "parse arg dir\n"
            "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
            "call SysLoadFuncs\n"
            "say 'loaded' RxFuncQuery('SysFileTree') RxFuncQuery('SysNoSuchFunction')\n"
            "call SysFileTree dir'/*.txt', 'files.', 'FO'\n"
            "say 'found' files.0\n"
            "say 'mkdir' SysMkDir(dir'/new') SysMkDir(dir'/new') SysRmDir(dir'/new')\n"
            "exit 0\n");
  RunResult pack = RunTool({"pack", dir + "/util.rex", "-o", dir + "/util"});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  RunResult regina = RunProgram({"/usr/bin/regina", dir + "/util.rex", files});
  ASSERT_EQ(regina.out, "loaded 0 1\nfound 2\nmkdir 0 5 0\n");
  RunResult packed = RunProgram({dir + "/util", files});
  EXPECT_EQ(packed.out, regina.out);
  EXPECT_EQ(packed.err, "");
  EXPECT_EQ(packed.exitStatus, 0);
}

// Any other package still cannot be loaded there: Regina's error 43, which
// the tool warns of, naming the module, when it packs.
TEST(FunctionPackage, OtherPackagesStillNeedTheSharedLauncher) {
  std::string dir = TempDir();
  WriteFile(dir + "/sock.rex",
            "call RxFuncAdd 'SockLoadFuncs', 'rxsock', 'SockLoadFuncs'\n"
            "call SockLoadFuncs\n"
            "exit 0\n");
  RunResult pack = RunTool({"pack", dir + "/sock.rex", "-o", dir + "/sock"});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;
  EXPECT_NE(pack.err.find("RxFuncAdd for the module \"rxsock\""), std::string::npos) << pack.err;
  RunResult packed = RunProgram({dir + "/sock"});
  EXPECT_EQ(packed.exitStatus, Status8(1012));
  EXPECT_NE(packed.err.find("Error 43.1: Could not find routine \"SOCKLOADFUNCS\""),
            std::string::npos)
      << packed.err;
}

}  // namespace
