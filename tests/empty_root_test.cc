// A packed file needs nothing from the machine but the kernel and /proc: it
// runs in a root that holds only itself and a mounted /proc.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/support.h"

namespace {

const char* const SCRIPT =
    "parse arg a\n"
    "say 'Hello,' a'!'\n"
    "say 'user ['userid()'] date' length(date('S'))\n"
    "return length(a)\n";

// Runs /hello with arguments in a private mount namespace whose root is
// root, with /proc mounted there when asked.
RunResult RunInRoot(const std::string& root, bool mountProc,
                    const std::vector<std::string>& arguments) {
  std::string shell = mountProc ? "mount -t proc proc \"$0/proc\" && " : "";
  shell += "exec /usr/sbin/chroot \"$0\" /hello \"$@\"";
  std::vector<std::string> command = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", shell, root};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command);
}

std::string EmptyRoot() {
  std::string root = TempDir();
  WritePacked(root + "/hello", SCRIPT);
  mkdir((root + "/proc").c_str(), 0555);
  return root;
}

TEST(EmptyRoot, APackedScriptRunsWithItsArgumentAndStatus) {
  std::string why = WhyNoMountNamespace();
  if (!why.empty())
    GTEST_SKIP() << why;
  RunResult run = RunInRoot(EmptyRoot(), true, {"Ada", "two words"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.err, "");
  // No /etc/passwd: root has no name there.
  EXPECT_EQ(run.out, "Hello, Ada \"two words\"!\nuser [] date 8\n");
  EXPECT_EQ(run.exitStatus, 15);
}

TEST(EmptyRoot, WithoutProcTheLauncherCannotFindItself) {
  std::string why = WhyNoMountNamespace();
  if (!why.empty())
    GTEST_SKIP() << why;
  RunResult run = RunInRoot(EmptyRoot(), false, {"Ada"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, Status8(1001));
  EXPECT_EQ(run.err.rfind("KELDORAN(1001): DosGetInfoBlocks() failed", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
