// Regina's check of a script, run in a child process. Regina may crash or
// hang on a text it cannot handle, and while it checks it installs handlers
// for SIGINT, SIGTERM and SIGHUP that swallow an interrupt. In a child its
// death is a refusal, not the tool's, and an interrupt reaches the tool,
// which ends at once by that signal; the child dies with it (killed by the
// tool's handler, or by PR_SET_PDEATHSIG when the tool is killed outright).
//
// The child writes back over a pipe: the check's record, then the image.
//
// The check runs under limits (ChooseCheckLimits): processor time through
// RLIMIT_CPU, which the kernel enforces with SIGXCPU; resident memory by
// the tool, which looks at the child's size while it waits and ends it when
// it grows past the limit. The address-space limit cannot serve: a
// sanitizer build reserves terabytes of it before Regina asks for a byte.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "packer/tool.h"

// The child's exit status when it cannot make room for the image.
constexpr int CHILD_OUT_OF_MEMORY = 3;

constexpr int INTERRUPTS[] = {SIGHUP, SIGINT, SIGTERM};

// The child while it runs; read by the handler only.
static volatile sig_atomic_t checkingChild = 0;

// An interrupt ends the tool as it would have without a handler, but first
// the child goes too: it may not have reached its own PR_SET_PDEATHSIG yet.
static void EndWithChild(int signal) {
  pid_t child = checkingChild;
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
}

// Watches the interrupts while the child runs; one that the caller ignores
// (nohup, a background job) stays ignored.
static void WatchInterrupts(bool watch) {
  struct sigaction action {};
  action.sa_handler = watch ? EndWithChild : SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : INTERRUPTS) {
    struct sigaction previous;
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
}

static void HoldInterrupts(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : INTERRUPTS)
    sigaddset(&set, signal);
  sigprocmask(how, &set, nullptr);
}

// How often the tool looks at the child's size while it checks.
constexpr int SIZE_LOOK_MS = 10;

// A limit from the environment, when it is a number below the default.
static uint64_t LoweredBy(const char* variable, uint64_t limit) {
  const char* value = getenv(variable);
  if (value == nullptr || *value == '\0' || strspn(value, "0123456789") != strlen(value))
    return limit;
  uint64_t lowered = strtoull(value, nullptr, 10);
  return lowered >= 1 && lowered < limit ? lowered : limit;
}

CheckLimits ChooseCheckLimits() {
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  uint64_t machineMb =
      pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * pageSize / (1024 * 1024) : 4096;
  CheckLimits limits;
  limits.memoryMb = LoweredBy("KELDORAN_CHECK_MEMORY_MB", std::max<uint64_t>(machineMb / 4 * 3, 1));
  limits.cpuSeconds = LoweredBy("KELDORAN_CHECK_CPU_SECONDS", CHECK_CPU_SECONDS);
  return limits;
}

// The resident size of a process in MB; 0 when it cannot be told.
static uint64_t ResidentMb(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident))
    return 0;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// Whether this process has come near an address-space limit that its
// caller set (ulimit -v): Regina answers a failed allocation by giving up
// without an image, which is then no verdict on the script.
static bool NearAddressSpaceLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return false;
  std::ifstream status("/proc/self/status");
  std::string word;
  uint64_t peakKib = 0;
  while (status >> word)
    if (word == "VmPeak:" && status >> peakKib)
      break;
  return peakKib * 1024 + limit.rlim_cur / 8 >= limit.rlim_cur;
}

struct CheckRecord {
  int64_t rexxRc;
  uint64_t imageSize;
  uint8_t accepted;
};

static bool WriteAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t put = write(fd, p, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    p += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Reads exactly size bytes; false at an early end.
static bool ReadAll(int fd, void* data, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t got = read(fd, p, size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

[[noreturn]] static void RunChild(int out, pid_t parent, TokeniseFunction tokenise,
                                  std::span<const uint8_t> source, const std::string& programName,
                                  const CheckLimits& limits) {
  // Dies with the tool, whatever ends it; and at once if it has already gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(1);
  // SIGXCPU at the limit; SIGKILL a little later should Regina catch that.
  rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 5)};
  setrlimit(RLIMIT_CPU, &cpu);
  CheckRecord record{};
  std::vector<uint8_t> image;
  try {
    long rexxRc = 0;
    record.accepted = tokenise(source, programName, &image, &rexxRc);
    record.rexxRc = rexxRc;
  } catch (const std::bad_alloc&) {
    _exit(CHILD_OUT_OF_MEMORY);
  }
  if (!record.accepted && NearAddressSpaceLimit())
    _exit(CHILD_OUT_OF_MEMORY);
  record.imageSize = image.size();
  bool sent = WriteAll(out, &record, sizeof record) && WriteAll(out, image.data(), image.size());
  // _exit: nothing of the tool's own (buffers, handlers, sanitizer reports) runs twice.
  _exit(sent ? 0 : 1);
}

// Waits until the child has something to say or has ended, looking at its
// size meanwhile; false when it grew past the limit and was ended for it.
static bool WaitWithinMemory(int fd, pid_t child, uint64_t memoryMb) {
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    int got = poll(&ready, 1, SIZE_LOOK_MS);
    if (got > 0 || (got < 0 && errno != EINTR))
      return true;
    if (ResidentMb(child) > memoryMb) {
      kill(child, SIGKILL);
      return false;
    }
  }
}

CheckOutcome CheckInChild(TokeniseFunction tokenise, std::span<const uint8_t> source,
                          const std::string& programName, const CheckLimits& limits,
                          std::vector<uint8_t>* image, long* rexxRc) {
  CheckOutcome outcome;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome.error = std::string("cannot make a pipe: ") + strerror(errno);
    return outcome;
  }
  fflush(nullptr);  // nothing buffered is written twice
  pid_t parent = getpid();
  // The child's pid is known to the handler before an interrupt can come.
  WatchInterrupts(true);
  HoldInterrupts(SIG_BLOCK);
  pid_t child = fork();
  if (child == 0) {
    WatchInterrupts(false);  // Regina installs its own
    HoldInterrupts(SIG_UNBLOCK);
    close(pipeFds[0]);
    RunChild(pipeFds[1], parent, tokenise, source, programName, limits);
  }
  checkingChild = child > 0 ? child : 0;
  HoldInterrupts(SIG_UNBLOCK);
  if (child < 0) {
    WatchInterrupts(false);
    outcome.error = std::string("cannot start a process: ") + strerror(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return outcome;
  }
  close(pipeFds[1]);

  CheckRecord record{};
  bool withinMemory = WaitWithinMemory(pipeFds[0], child, limits.memoryMb);
  bool received = withinMemory && ReadAll(pipeFds[0], &record, sizeof record);
  if (received) {
    image->resize(static_cast<size_t>(record.imageSize));
    received = ReadAll(pipeFds[0], image->data(), image->size());
  }
  close(pipeFds[0]);

  int status = 0;
  rusage usage{};
  pid_t waited;
  while ((waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  int waitErrno = errno;
  HoldInterrupts(SIG_BLOCK);
  checkingChild = 0;
  HoldInterrupts(SIG_UNBLOCK);
  WatchInterrupts(false);
  if (waited < 0) {
    outcome.error = std::string("cannot wait for Regina's check: ") + strerror(waitErrno);
    return outcome;
  }
  uint64_t cpuSeconds = static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
  if (!withinMemory) {
    outcome.memoryLimit = true;
  } else if (WIFSIGNALED(status) &&
             (WTERMSIG(status) == SIGXCPU ||
              (WTERMSIG(status) == SIGKILL && cpuSeconds >= limits.cpuSeconds))) {
    outcome.cpuLimit = true;
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  } else if (WEXITSTATUS(status) == CHILD_OUT_OF_MEMORY) {
    outcome.outOfMemory = true;
  } else if (WEXITSTATUS(status) != 0 || !received) {
    // Regina itself exits on some of its internal failures.
    outcome.exitStatus = WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : -1;
  } else {
    outcome.finished = true;
    outcome.accepted = record.accepted != 0;
    *rexxRc = static_cast<long>(record.rexxRc);
  }
  if (!outcome.accepted)
    image->clear();
  return outcome;
}
