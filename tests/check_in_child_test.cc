// keldoran pack runs Regina's check of the script in a child process.
// Whatever ends that child, a crash or a signal cutting an endless loop, is
// a one-line refusal of the tool; an interrupt to the tool while Regina
// checks (which Regina's own handlers swallowed when it ran in the tool)
// ends the tool at once by that signal, and the child dies with it. In every
// case the old output stays as it was.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/tool_test_support.h"

extern char** environ;

namespace {

// A script that keeps Regina's tokeniser busy for a while: long enough that
// the test finds the check running.
std::string WriteLargeScript(const std::string& dir) {
  // Appended piece by piece: "a" + std::to_string(i) makes GCC 12's
  // optimiser warn of an overlapping copy that never happens.
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    std::string n = std::to_string(i);
    text.append("a").append(n).append(" = ").append(n).append(" + 1; say a").append(n) += '\n';
  }
  WriteFile(dir + "/large.rex", text);
  return dir + "/large.rex";
}

// Starts the tool with its standard error going to errPath.
pid_t StartTool(const std::vector<std::string>& args, const std::string& errPath) {
  std::vector<std::string> words = {PackerPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The parent process of pid, from /proc; 0 when it is gone.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The tool's child, once it has one; -1 when none appears in 60 s.
pid_t WaitForChild(pid_t tool) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
      pid_t pid = atoi(entry->d_name);
      if (pid > 0 && pid != tool && ParentOf(pid) == tool) {
        closedir(proc);
        return pid;
      }
    }
    closedir(proc);
    int status;
    if (waitpid(tool, &status, WNOHANG) == tool)
      return -1;  // the tool ended without one
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

struct Packing {
  std::string dir, script, output;
  std::vector<std::string> before;
};

Packing Prepare() {
  Packing s;
  s.dir = TempDir();
  s.script = WriteLargeScript(s.dir);
  s.output = s.dir + "/out";
  WriteFile(s.output, "old output", 0755);
  s.before = FolderEntries(s.dir);
  return s;
}

TEST(CheckInChild, AnInterruptDuringTheCheckEndsTheToolAtOnce) {
  // Orphans come to this process, so that a child left behind is seen.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Packing s = Prepare();
    pid_t tool = StartTool({"pack", s.script, "-o", s.output}, s.dir + "/err");
    ASSERT_GT(tool, 0);
    pid_t child = WaitForChild(tool);
    if (child < 0) {
      kill(tool, SIGKILL);
      waitpid(tool, nullptr, 0);
      FAIL() << "the check did not run in a child process";
    }
    // Held mid-check, so that only the interrupt can end it.
    kill(child, SIGSTOP);
    kill(tool, signal);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    // The tool has reaped its child before it ended; an orphan would have
    // come to this process instead.
    pid_t orphan = waitpid(child, nullptr, WNOHANG);
    EXPECT_EQ(orphan, -1) << strsignal(signal) << ": the child outlived the tool";
    if (orphan == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(ReadFile(s.output), Bytes("old output")) << strsignal(signal);
    std::vector<std::string> after = FolderEntries(s.dir);
    std::erase(after, "err");
    EXPECT_EQ(after, s.before) << strsignal(signal);
  }
}

TEST(CheckInChild, ACheckThatDiesIsARefusal) {
  // SIGSEGV and SIGABRT as a crash inside Regina ends it; SIGKILL as an
  // endless loop is cut.
  std::vector<int> signals = {SIGABRT, SIGKILL};
#if !defined(__SANITIZE_ADDRESS__)
  signals.push_back(SIGSEGV);  // AddressSanitizer's own handler would take it
#endif
  for (int signal : signals) {
    Packing s = Prepare();
    pid_t tool = StartTool({"pack", s.script, "-o", s.output}, s.dir + "/err");
    ASSERT_GT(tool, 0);
    pid_t child = WaitForChild(tool);
    if (child < 0) {
      kill(tool, SIGKILL);
      waitpid(tool, nullptr, 0);
      FAIL() << "the check did not run in a child process";
    }
    kill(child, SIGSTOP);
    kill(child, signal);
    kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << strsignal(signal);
    std::vector<uint8_t> errBytes = ReadFile(s.dir + "/err");
    std::string err(errBytes.begin(), errBytes.end());
    EXPECT_EQ(err, Format("keldoran: Regina failed on %s (signal %d): nothing written\n",
                          s.script.c_str(), signal));
    EXPECT_EQ(ReadFile(s.output), Bytes("old output")) << strsignal(signal);
    std::vector<std::string> after = FolderEntries(s.dir);
    std::erase(after, "err");
    EXPECT_EQ(after, s.before) << strsignal(signal);
  }
}

}  // namespace
