// RexxUtil's event and mutex semaphores within one process, held to regina
// with Debian's RexxUtil where that one is sound; every case must leave no
// semaphore set behind.

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cstring>

#include "tests/rexxutil_oracle.h"

namespace {

// The prologue, the body, then TRY, which shows what an expression gives
// or the error it raises.
std::string Script(const std::string& body) {
  return ScriptWithTry(body, "e m a");
}

// The key RexxUtil gives a semaphore's name.
key_t KeyOf(const std::string& name) {
  uint32_t key = 0;
  for (size_t i = 0; i < name.size(); ++i)
    key += static_cast<uint8_t>(name[i]) * static_cast<uint32_t>(i + 1);
  return static_cast<key_t>(key);
}

// Whether a semaphore set of that name is left on the system.
bool NamedSetLeft(const std::string& name) {
  return semget(KeyOf(name), 0, 0) >= 0;
}

// Whether the set behind a handle, written in hex, is left.
bool HandleSetLeft(const std::string& hex) {
  int id;
  if (hex.size() != 2 * sizeof id)
    return false;
  uint8_t bytes[sizeof id];
  for (size_t i = 0; i < sizeof id; ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  memcpy(&id, bytes, sizeof id);
  semid_ds info;
  return semctl(id, 0, IPC_STAT, &info) >= 0;
}

void ExpectNoSetsLeft(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    EXPECT_FALSE(NamedSetLeft(name)) << name;
}

const OracleCase MUTEX_CASES[] = {
    {"requests and releases", Script("m = SysCreateMutexSem('kd.test.mutex.1')\n"
                                     "say length(m) SysOpenMutexSem('kd.test.mutex.1') == m\n"
                                     "say SysCreateMutexSem('kd.test.mutex.1') == m\n"
                                     "call try 'SysRequestMutexSem(m)'\n"
                                     "call try 'SysRequestMutexSem(m, 10)'\n"
                                     "call try 'SysReleaseMutexSem(m)'\n"
                                     "call try 'SysRequestMutexSem(m, 10)'\n"
                                     "call try 'SysReleaseMutexSem(m)'\n"
                                     "call try 'SysReleaseMutexSem(m)'\n"
                                     "call try 'SysRequestMutexSem(m, 10)'\n"
                                     "call try 'SysRequestMutexSem(m, 10)'\n"
                                     "call try 'SysReleaseMutexSem(m)'\n"
                                     "call try 'SysRequestMutexSem(m)'\n"
                                     "say '['SysOpenMutexSem('kd.test.mutex.none')']'\n")},
    {"handles of another length", Script("call try \"SysRequestMutexSem('abc')\"\n"
                                         "call try \"SysReleaseMutexSem('abcde', 5)\"\n"
                                         "call try \"SysCloseMutexSem('')\"\n"
                                         "call try \"SysRequestMutexSem('abcde', 5)\"\n")},
    {"argument counts", Script("call try 'SysCreateMutexSem(1, 2)'\n"
                               "call try 'SysOpenMutexSem()'\n"
                               "call try 'SysOpenMutexSem(1, 2)'\n"
                               "call try 'SysRequestMutexSem()'\n"
                               "call try \"SysRequestMutexSem('abcd', 1, 2)\"\n"
                               "call try 'SysReleaseMutexSem()'\n"
                               "call try 'SysCloseMutexSem()'\n")},
    {"ends the script", Script("call SysReleaseMutexSem\n")},
};

TEST(RexxUtilSemaphores, Mutexes) {
  for (const OracleCase& c : MUTEX_CASES)
    ExpectSameAsRegina(c);
  ExpectNoSetsLeft({"kd.test.mutex.1", "kd.test.mutex.none"});
}

const OracleCase EVENT_CASES[] = {
    {"a manual-reset event", Script("e = SysCreateEventSem('kd.test.event.manual', 1)\n"
                                    "say length(e) SysOpenEventSem('kd.test.event.manual') == e\n"
                                    "call try 'SysWaitEventSem(e, 10)'\n"
                                    "call try 'SysPostEventSem(e)'\n"
                                    "call try 'SysWaitEventSem(e, 10)'\n"
                                    "call try 'SysWaitEventSem(e)'\n"
                                    "call try 'SysPostEventSem(e)'\n"
                                    "call try 'SysResetEventSem(e)'\n"
                                    "call try 'SysWaitEventSem(e, 10)'\n"
                                    "call try 'SysPulseEventSem(e)'\n"
                                    "call try 'SysWaitEventSem(e, 10)'\n"
                                    "call try 'SysResetEventSem(e)'\n"
                                    "say '['SysOpenEventSem('kd.test.event.none')']'\n")},
    {"manual by a number", Script("e = SysCreateEventSem('kd.test.event.two', 2)\n"
                                  "call try 'SysPostEventSem(e)'\n"
                                  "call try 'SysWaitEventSem(e, 10)'\n"
                                  "call try 'SysWaitEventSem(e, 10)'\n")},
    {"an auto-reset event pulsed with nobody waiting",
     Script("a = SysCreateEventSem('kd.test.event.auto', 'x')\n"
            "call try 'SysWaitEventSem(a, 10)'\n"
            "call try 'SysPulseEventSem(a)'\n"
            "call try 'SysWaitEventSem(a, 10)'\n")},
    {"handles of another length", Script("call try \"SysPostEventSem('abc')\"\n"
                                         "call try \"SysWaitEventSem('abcde', 1)\"\n"
                                         "call try \"SysResetEventSem('')\"\n"
                                         "call try \"SysPulseEventSem('abcde')\"\n"
                                         "call try \"SysCloseEventSem('ab')\"\n")},
    {"argument counts", Script("call try 'SysCreateEventSem(1, 2, 3)'\n"
                               "call try 'SysOpenEventSem()'\n"
                               "call try 'SysCloseEventSem()'\n"
                               "call try \"SysPostEventSem('abcd', 1)\"\n"
                               "call try \"SysPulseEventSem('abcd', 1)\"\n"
                               "call try \"SysResetEventSem('abcd', 1)\"\n"
                               "call try 'SysWaitEventSem()'\n"
                               "call try \"SysWaitEventSem('abcd', 1, 2)\"\n")},
    {"ends the script", Script("call SysWaitEventSem\n")},
};

TEST(RexxUtilSemaphores, Events) {
  for (const OracleCase& c : EVENT_CASES)
    ExpectSameAsRegina(c);
  ExpectNoSetsLeft(
      {"kd.test.event.manual", "kd.test.event.none", "kd.test.event.two", "kd.test.event.auto"});
}

// Where the original differs: a semaphore without a name is private (the
// original shares one key among all of them, in every process), a post to
// an auto-reset event waits for the next wait, closing returns 0, and a
// handle the process did not create or open is invalid.
TEST(RexxUtilSemaphores, SoundSemantics) {
  OracleRuns runs = RunBoth(
      {"private, kept, closed",
       Script("u1 = SysCreateEventSem(); u2 = SysCreateEventSem(); u3 = SysCreateMutexSem()\n"
              "say length(u1) (u1 == u2) (u1 == u3) (u2 == u3)\n"
              "a = SysCreateEventSem('kd.test.sound.auto')\n"
              "say SysPostEventSem(a) SysWaitEventSem(a, 10) SysWaitEventSem(a, 10)\n"
              "say SysPostEventSem(u1) SysWaitEventSem(u2, 10) SysWaitEventSem(u1, 10)\n"
              "say SysRequestMutexSem(u3, 10) SysRequestMutexSem(u3, 10)\n"
              "m = SysCreateMutexSem('kd.test.sound.mutex'); o = "
              "SysOpenMutexSem('kd.test.sound.mutex')\n"
              "say SysCloseMutexSem(m) SysRequestMutexSem(o, 10) SysCloseMutexSem(o)\n"
              "say '['SysOpenMutexSem('kd.test.sound.mutex')']'\n"
              "say SysCloseMutexSem(o) SysPostEventSem(o) SysWaitEventSem(o, 10)\n"
              "say SysCloseEventSem(u1) SysCloseEventSem(u1) SysPostEventSem(u1)\n"
              "say c2x(u2) c2x(u3)\n")});
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = runs.packed.out.find('\n', at)) != std::string::npos;
       at = end + 1)
    lines.push_back(runs.packed.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 9u) << runs.packed.out << runs.packed.err;
  EXPECT_EQ(lines[0], "4 0 0 0");
  EXPECT_EQ(lines[1], "0 0 121");
  EXPECT_EQ(lines[2], "0 121 0");
  EXPECT_EQ(lines[3], "0 121");
  EXPECT_EQ(lines[4], "0 0 0");
  EXPECT_EQ(lines[5], "[]");
  EXPECT_EQ(lines[6], "6 6 6");
  EXPECT_EQ(lines[7], "0 6 6");
  EXPECT_EQ(runs.packed.exitStatus, 0);
  // What the process left open is closed at its end.
  size_t blank = lines[8].find(' ');
  EXPECT_FALSE(HandleSetLeft(lines[8].substr(0, blank)));
  EXPECT_FALSE(HandleSetLeft(lines[8].substr(blank + 1)));
  ExpectNoSetsLeft({"kd.test.sound.auto", "kd.test.sound.mutex"});
}

// A negative timeout does not wait. The original sometimes returns at
// once and sometimes waits for ever, so it does not run here.
TEST(RexxUtilSemaphores, NegativeTimeoutsDoNotWait) {
  std::string dir = TempDir();
  WritePacked(dir + "/prog",
              Script("m = SysCreateMutexSem(); e = SysCreateEventSem()\n"
                     "say SysRequestMutexSem(m, -1) SysRequestMutexSem(m, -1) "
                     "SysWaitEventSem(e, -5)\n"
                     "say SysPostEventSem(e) SysWaitEventSem(e, -1) c2x(m) c2x(e)\n"));
  RunResult run = RunProgram({"/usr/bin/timeout", "60", dir + "/prog"});
  ASSERT_EQ(run.out.substr(0, 14), "0 121 121\n0 0 ") << run.out << run.err;
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_FALSE(HandleSetLeft(run.out.substr(14, 8)));
  EXPECT_FALSE(HandleSetLeft(run.out.substr(23, 8)));
}

}  // namespace

namespace {

// A semaphore without a name needs nothing of the system: a process killed
// outright leaves no semaphore set behind. Named ones are sets, shared by
// name with other processes, and stay after SIGKILL as the original's do.
// Run in an IPC namespace of its own, where no other set can be.
TEST(RexxUtilSemaphores, UnnamedOnesLeaveNothingAfterSigkill) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root for an IPC namespace of its own";
  std::string dir = TempDir();
  WritePacked(dir + "/prog", Script("do 51; e = SysCreateEventSem(); m = SysCreateMutexSem(); end\n"
                                    "say SysPostEventSem(e) SysWaitEventSem(e, 10)\n"
                                    "say SysRequestMutexSem(m, 10) SysReleaseMutexSem(m)\n"
                                    "if arg(1) = 'named' then call SysCreateEventSem 'kd.kill'\n"
                                    "call lineout 'ready', 'yes'; call lineout 'ready'\n"
                                    "call SysSleep 60\n"));
  auto setsAfterKill = [&](const std::string& arg) {
    return RunProgram({"/usr/bin/unshare", "--ipc", "/bin/sh", "-c",
                       "cd '" + dir + "' && rm -f ready && { ./prog " + arg +
                           " & } && while [ ! -e ready ]; do sleep 0.05; done && "
                           "kill -9 $! && wait; tail -n +2 /proc/sysvipc/sem | wc -l"});
  };
  RunResult unnamed = setsAfterKill("");
  EXPECT_EQ(unnamed.out, "0 0\n0 0\n0\n") << unnamed.err;
  // The named event's set and the global lock's.
  RunResult named = setsAfterKill("named");
  EXPECT_EQ(named.out, "0 0\n0 0\n2\n") << named.err;
}

}  // namespace
