// Replacing a file in one step: the bytes go to a new file beside it, which
// is flushed and then renamed over it. Where the file system allows, that
// file has no name until it is finished (O_TMPFILE, then linkat through
// /proc/self/fd); elsewhere it is a hidden file from the start. rename()
// within one folder is atomic, so a reader, or a running copy of the old
// file, sees either file whole. The new file is removed on every failure, and by the handler below
// when a signal ends the tool half-way.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "packer/tool.h"

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The mode asked for, less what the umask takes away.
static mode_t OutputMode(uint32_t mode) {
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(mode) & ~mask;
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

// A new name lasts once its folder is flushed; a folder that cannot be
// flushed still holds the new file.
static void FlushFolder(const std::string& folder) {
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
}

enum { NOT_LINKED, LINKED_AT_PATH, LINKED_AS_PENDING };

// Gives the finished unnamed file fd a name: path itself when that is free,
// otherwise a hidden name from pattern (its XXXXXX made unique), recorded in
// pendingFile for the rename over path.
static int NameUnnamedFile(int fd, const std::string& path, const std::string& pattern) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return LINKED_AT_PATH;
  if (errno != EEXIST)
    return NOT_LINKED;
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t random[6];
    if (getrandom(random, sizeof random, 0) != sizeof random)
      return NOT_LINKED;
    BlockEndingSignals(SIG_BLOCK);
    memcpy(pendingFile, pattern.c_str(), pattern.size() + 1);
    char* x = pendingFile + pattern.size() - sizeof random;
    for (size_t i = 0; i < sizeof random; ++i)
      x[i] = LETTERS[random[i] % (sizeof LETTERS - 1)];
    bool linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pendingFile, AT_SYMLINK_FOLLOW) == 0;
    int linkErrno = errno;
    if (!linked)
      pendingFile[0] = '\0';
    BlockEndingSignals(SIG_UNBLOCK);
    if (linked)
      return LINKED_AS_PENDING;
    if (linkErrno != EEXIST)
      return NOT_LINKED;
  }
  return NOT_LINKED;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error, uint32_t mode) {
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

  // Where the file system allows, the new file has no name while it is
  // written (O_TMPFILE), so that even SIGKILL leaves nothing behind.
  WatchEndingSignals(true);
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    bool written = WriteAll(fd, bytes) && fchmod(fd, OutputMode(mode)) == 0 && fsync(fd) == 0;
    int writeErrno = errno;
    if (!written) {
      close(fd);
      WatchEndingSignals(false);
      *error = "cannot write " + path + ": " + strerror(writeErrno);
      return false;
    }
    int linked = NameUnnamedFile(fd, path, pattern);
    close(fd);
    if (linked == LINKED_AT_PATH) {
      WatchEndingSignals(false);
      FlushFolder(folder);
      return true;
    }
    // No /proc to link through: written again the named way below.
  }

  // The name is recorded and the file made with the signals held back, so
  // that the handler never sees a file without its name or a half-made name.
  if (fd < 0 || pendingFile[0] == '\0') {
    BlockEndingSignals(SIG_BLOCK);
    memcpy(pendingFile, pattern.c_str(), pattern.size() + 1);
    fd = mkostemp(pendingFile, O_CLOEXEC);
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
    bool written = WriteAll(fd, bytes) && fchmod(fd, OutputMode(mode)) == 0 && fsync(fd) == 0;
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
  }
  if (rename(pendingFile, path.c_str()) != 0) {
    int renameErrno = errno;
    DropPending(true);
    *error = "cannot replace " + path + ": " + strerror(renameErrno);
    return false;
  }
  DropPending(false);
  FlushFolder(folder);
  return true;
}
