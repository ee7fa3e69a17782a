// RexxUtil under hostile arguments: counts far beyond what a stem holds,
// files that never end, memory running out, and signals in a long wait.
// No C++ exception may end the process; where regina's RexxUtil answers,
// the answer is the same.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/rexxutil_oracle.h"
#include "tests/tool_test_support.h"

namespace {

std::string Script(const std::string& body) {
  return ScriptWithTry(body, "s. t.");
}

// The calls that threw, grew without end or spun, where regina's RexxUtil
// answers at once.
const OracleCase ANSWERED_CASES[] = {
    {"a huge toidx on an empty stem",
     Script("say SysStemCopy('s.', 't.', 1, 9000000000000000000, 1) t.0 t.1\n")},
    {"a huge count to sort, insert, delete and search",
     Script("s.0 = 9000000000000000000; call try \"SysStemSort('s.')\"; say s.0\n"
            "s.0 = 9000000000000000000; call try \"SysStemDelete('s.', 1)\"\n"
            "s.0 = 9000000000000000000; call try \"RegStemSearch('zz', 's.')\"\n"
            "s.0 = 9000000000000000000; call try \"SysStemInsert('s.', 1, 'x')\"; say s.0 s.1\n")},
    {"a device is no file to read", Script("call try \"RegStemRead('/dev/zero', 's.')\"\n"
                                           "call try \"SysFileSearch('x', '/dev/zero', 's.')\"\n"
                                           "say s.0\n")},
};

TEST(RexxUtilHostileCalls, AnsweredAsUnderRegina) {
  for (const OracleCase& c : ANSWERED_CASES)
    ExpectSameAsRegina(c);
}

// A pipe fed without end, or one nobody writes to, is no file to search or
// read (regina's RexxUtil answers the same for a pipe that ends, and waits
// for ever on these).
TEST(RexxUtilHostileCalls, PipesAreNotRead) {
  std::string dir = TempDir();
  WritePacked(dir + "/prog", Script("call try \"SysFileSearch('y', '/dev/stdin', 's.')\"\n"
                                    "call try \"RegStemRead('/dev/stdin', 's.')\"\n"
                                    "call try \"SysFileSearch('y', 'fifo', 's.')\"\n"
                                    "call try \"RegStemRead('fifo', 's.')\"\n"));
  RunResult run = RunProgram(
      {"/bin/sh", "-c", "cd '" + dir + "' && mkfifo fifo && yes | /usr/bin/timeout 60 ./prog"});
  EXPECT_EQ(run.out,
            "SysFileSearch('y', '/dev/stdin', 's.') -> 3\n"
            "RegStemRead('/dev/stdin', 's.') -> 1\n"
            "SysFileSearch('y', 'fifo', 's.') -> 3\n"
            "RegStemRead('fifo', 's.') -> 1\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// regina's RexxUtil reads stem.0 into a C int, so these wrap to nothing,
// or crash it; the launcher bounds a count by the elements that exist and
// works on those.
TEST(RexxUtilHostileCalls, CountsAreBoundedByWhatExists) {
  struct Case {
    const char* body;
    const char* out;
  };
  const Case cases[] = {
      {"s.0 = 9000000000000000000; s.1 = 'zz'; s.2 = 'a'\n"
       "say RegStemSearch('zz', 's.') RegStemSearch('q', 's.')\n",
       "1 0\n"},
      {"s.0 = 3000000000; s.1 = 'b'; s.2 = 'a'; say SysStemSort('s.') s.0 s.1 s.2\n", "0 2 a b\n"},
      {"s.0 = 9000000000000000000; s.1 = 'b'; say SysStemInsert('s.', 1, 'a') s.0 s.1 s.2\n",
       "0 2 a b\n"},
      {"s.0 = 9000000000000000000; s.1 = 'b'; say SysStemDelete('s.', 1) s.0\n", "0 0\n"},
      {"s.0 = 9000000000000000000; t.0 = s.0; s.1 = 'b'; s.2 = 'a'; t.1 = 1; t.2 = 2\n"
       "say RegMultiStemSort('A', 'C', 1, 0, 's.', 't.') s.0 s.1 s.2 t.1 t.2\n",
       "0 2 a b 2 1\n"},
      {"s.0 = 1; s.1 = 'a'; say SysStemCopy('s.', 't.', 1, 9000000000000000000, 1) t.0 "
       "t.9000000000000000000 symbol('t.1')\n",
       "0 9000000000000000000 a LIT\n"},
      {"s.0 = 2000000; s.1 = 'a'; say SysStemCopy('s.', 't.') t.0 t.1\n", "0 1 a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    OracleRuns runs = RunBoth({"bounded", Script(c.body)});
    EXPECT_EQ(runs.packed.out, c.out);
    EXPECT_EQ(runs.packed.err, "");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
}

// A count just within the bound is taken as it is: the elements without a
// value are their own names, as under regina.
TEST(RexxUtilHostileCalls, CountsWithinTheBoundAreKept) {
  ExpectSameAsRegina(
      {"gaps at the end", Script("s.0 = 4; s.1 = 'b'; call SysStemSort 's.'; say s.0 s.1 s.2 s.4\n"
                                 "drop t.; t.0 = 3; t.1 = 'x'; call SysStemCopy 't.', 's.'\n"
                                 "say s.0 s.1 s.2 s.3\n")});
}

// Memory that runs out inside a function is error 40 in the script (or the
// function's own code for it), never an abort: a sparse file of a terabyte
// cannot be held.
TEST(RexxUtilHostileCalls, MemoryRunningOutIsAnError) {
  OracleRuns runs = RunBoth({"a terabyte",
                             Script("call try \"RegStemRead('big', 's.')\"\n"
                                    "call try \"SysFileSearch('x', 'big', 's.')\"\n"
                                    "say 'still running'\n"),
                             "truncate -s 1T big && ulimit -v 4000000", "", "rm -f big"});
  EXPECT_EQ(runs.packed.out,
            "RegStemRead('big', 's.') -> error 40\n"
            "SysFileSearch('x', 'big', 's.') -> 2\n"
            "still running\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
  EXPECT_EQ(runs.packed.signal, 0);
}

// SIGINT and SIGTERM end a wait that nothing else could end, and the script
// halts as regina halts it (Error 4).
TEST(RexxUtilHostileCalls, SignalsEndALongWait) {
  std::string dir = TempDir();
  WritePacked(dir + "/prog", LOAD_REXXUTIL
              "e = SysCreateEventSem()\n"
              "call lineout 'started', 'yes'; call lineout 'started'\n"
              "say SysWaitEventSem(e)\n"
              "say 'not halted'\n"
              "exit 0\n");
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    unlink((dir + "/started").c_str());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) == 0)
        execl((dir + "/prog").c_str(), "prog", static_cast<char*>(nullptr));
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!FileExists(dir + "/started") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the wait
    kill(pid, signal);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the signal did not end the wait";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), Status8(1012));  // the script's Error 4
  }
}

}  // namespace
