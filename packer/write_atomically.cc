// Replacing a file in one step: the bytes go to a hidden file beside it,
// which is flushed and then renamed over it. rename() within one folder is
// atomic, so a reader, or a running copy of the old file, sees either file
// whole. The new file is removed on every failure, and by the handler below
// when a signal ends the tool half-way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "packer/tool.h"

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The mode a linker gives its output: everything the umask lets through.
static mode_t OutputMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

// The new file's name while it exists; read by the signal handler only.
static char pendingFile[PATH_MAX];

static void RemovePendingAndEnd(int signal) {
  if (pendingFile[0] != '\0')
    unlink(pendingFile);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
}

static void BlockEndingSignals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : ENDING_SIGNALS)
    sigaddset(&set, signal);
  sigprocmask(how, &set, nullptr);
}

static void WatchEndingSignals(bool watch) {
  struct sigaction action {};
  action.sa_handler = watch ? RemovePendingAndEnd : SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : ENDING_SIGNALS) {
    struct sigaction previous;
    sigaction(signal, nullptr, &previous);
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    if (previous.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
}

static bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Forgets the new file; with remove, deletes it first.
static void DropPending(bool remove) {
  BlockEndingSignals(SIG_BLOCK);
  if (remove)
    unlink(pendingFile);
  pendingFile[0] = '\0';
  BlockEndingSignals(SIG_UNBLOCK);
  WatchEndingSignals(false);
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string pattern = folder + (folder == "/" ? "" : "/") + ".keldoran-XXXXXX";
  if (pattern.size() >= sizeof pendingFile) {
    *error = "cannot create a file in " + folder + ": " + strerror(ENAMETOOLONG);
    return false;
  }

  // A file-size limit then fails the write with EFBIG, and the new file is
  // removed as after any other failed write, instead of SIGXFSZ ending the
  // tool and leaving it behind.
  signal(SIGXFSZ, SIG_IGN);

  // The name is recorded and the file made with the signals held back, so
  // that the handler never sees a file without its name or a half-made name.
  WatchEndingSignals(true);
  BlockEndingSignals(SIG_BLOCK);
  memcpy(pendingFile, pattern.c_str(), pattern.size() + 1);
  int fd = mkostemp(pendingFile, O_CLOEXEC);
  int createErrno = errno;
  if (fd < 0)
    pendingFile[0] = '\0';
  BlockEndingSignals(SIG_UNBLOCK);
  if (fd < 0) {
    WatchEndingSignals(false);
    *error = "cannot create a file in " + folder + ": " + strerror(createErrno);
    return false;
  }

  // mkostemp made the file 0600 whatever the umask; it gets the output's mode.
  bool written = WriteAll(fd, bytes) && fchmod(fd, OutputMode()) == 0 && fsync(fd) == 0;
  int writeErrno = errno;
  if (close(fd) != 0 && written) {
    written = false;
    writeErrno = errno;
  }
  if (!written) {
    DropPending(true);
    *error = "cannot write " + path + ": " + strerror(writeErrno);
    return false;
  }
  if (rename(pendingFile, path.c_str()) != 0) {
    int renameErrno = errno;
    DropPending(true);
    *error = "cannot replace " + path + ": " + strerror(renameErrno);
    return false;
  }
  DropPending(false);

  // The rename itself lasts once the folder is flushed; a folder that cannot
  // be flushed still holds the new file.
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}
