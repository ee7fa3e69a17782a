// Regina's check of a script, run in a child process. Regina may crash or
// hang on a text it cannot handle, and while it checks it installs handlers
// for SIGINT, SIGTERM and SIGHUP that swallow an interrupt. In a child its
// death is a refusal, not the tool's, and an interrupt reaches the tool,
// which ends at once by that signal; the child dies with it (killed by the
// tool's handler, or by PR_SET_PDEATHSIG when the tool is killed outright).
//
// The child writes back over a pipe: the check's record, then the image.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "packer/tool.h"

// The child's exit status when it cannot make room for the image.
constexpr int CHILD_OUT_OF_MEMORY = 3;

constexpr int INTERRUPTS[] = {SIGHUP, SIGINT, SIGTERM};

// The child while it runs, and the handlers replaced; read by the handler only.
static volatile sig_atomic_t checkingChild = 0;
static SignalGuard interruptGuard;

// An interrupt ends the tool as it would have without this handler, but
// first the child goes too: it may not have reached its own
// PR_SET_PDEATHSIG yet.
static void EndWithChild(int signal) {
  pid_t child = checkingChild;
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  PassSignalOn(signal, interruptGuard);
}

struct CheckRecord {
  int64_t rexxRc;
  uint64_t imageSize;
  uint8_t accepted;
};

[[noreturn]] static void RunChild(int out, pid_t parent, TokeniseFunction tokenise,
                                  std::span<const uint8_t> source, const std::string& programName) {
  // Dies with the tool, whatever ends it; and at once if it has already gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(1);
  CheckRecord record{};
  std::vector<uint8_t> image;
  try {
    long rexxRc = 0;
    record.accepted = tokenise(source, programName, &image, &rexxRc);
    record.rexxRc = rexxRc;
  } catch (const std::bad_alloc&) {
    _exit(CHILD_OUT_OF_MEMORY);
  }
  record.imageSize = image.size();
  bool sent = WriteAll(out, {reinterpret_cast<const uint8_t*>(&record), sizeof record}) &&
              WriteAll(out, image);
  // _exit: nothing of the tool's own (buffers, handlers, sanitizer reports) runs twice.
  _exit(sent ? 0 : 1);
}

CheckOutcome CheckInChild(TokeniseFunction tokenise, std::span<const uint8_t> source,
                          const std::string& programName, std::vector<uint8_t>* image,
                          long* rexxRc) {
  CheckOutcome outcome;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome.error = std::string("cannot make a pipe: ") + strerror(errno);
    return outcome;
  }
  fflush(nullptr);  // nothing buffered is written twice
  pid_t parent = getpid();
  // The child's pid is known to the handler before an interrupt can come.
  GuardSignals(INTERRUPTS, EndWithChild, &interruptGuard);
  HoldSignals(INTERRUPTS, SIG_BLOCK);
  pid_t child = fork();
  if (child == 0) {
    ReleaseSignals(&interruptGuard);  // Regina installs its own
    HoldSignals(INTERRUPTS, SIG_UNBLOCK);
    close(pipeFds[0]);
    RunChild(pipeFds[1], parent, tokenise, source, programName);
  }
  checkingChild = child > 0 ? child : 0;
  HoldSignals(INTERRUPTS, SIG_UNBLOCK);
  if (child < 0) {
    ReleaseSignals(&interruptGuard);
    outcome.error = std::string("cannot start a process: ") + strerror(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return outcome;
  }
  close(pipeFds[1]);

  CheckRecord record{};
  bool received = ReadAll(pipeFds[0], {reinterpret_cast<uint8_t*>(&record), sizeof record});
  if (received) {
    image->resize(static_cast<size_t>(record.imageSize));
    received = ReadAll(pipeFds[0], *image);
  }
  close(pipeFds[0]);

  int status = 0;
  pid_t waited;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  int waitErrno = errno;
  HoldSignals(INTERRUPTS, SIG_BLOCK);
  checkingChild = 0;
  HoldSignals(INTERRUPTS, SIG_UNBLOCK);
  ReleaseSignals(&interruptGuard);
  if (waited < 0) {
    outcome.error = std::string("cannot wait for Regina's check: ") + strerror(waitErrno);
    return outcome;
  }
  if (WIFSIGNALED(status)) {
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
