// Which file keldoran pack replaces for an output name. Only a regular file
// is replaced: a device, a FIFO or a folder that the name leads to would be
// swapped for a regular file by the atomic rename, and what used to read or
// write through it would be cut off. A symlink is written through, as a
// compiler writes its output, so the link stays a link: to the regular file
// it leads to, or, when that does not exist yet, to the name it leads to,
// which is made (as cp and a shell's redirection do). A loop of links is
// refused.

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "packer/tool.h"

static const char* KindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFIFO:
      return "a FIFO";
    case S_IFSOCK:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// As many links as the kernel follows in one name.
constexpr int MAX_LINK_HOPS = 40;

// The name that a chain of links ending in nothing leads to, with its
// folder resolved: the file to make. Each relative link is taken from the
// folder of the link that holds it.
static bool DanglingTarget(const std::string& path, std::string* target, std::string* error) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat status;
    if (lstat(at.c_str(), &status) != 0)
      break;  // the end of the chain: nothing there yet
    if (!S_ISLNK(status.st_mode) || hops == MAX_LINK_HOPS) {
      // Something appeared meanwhile, or the chain does not end.
      *error = "cannot follow the link " + path + ": " +
               strerror(S_ISLNK(status.st_mode) ? ELOOP : EEXIST);
      return false;
    }
    std::string next(PATH_MAX, '\0');
    ssize_t got = readlink(at.c_str(), next.data(), next.size());
    if (got < 0 || static_cast<size_t>(got) >= next.size()) {
      *error = "cannot follow the link " + path + ": " + strerror(got < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    next.resize(static_cast<size_t>(got));
    at = next.starts_with('/') ? next : FolderOf(at) + "/" + next;
  }
  char folder[PATH_MAX];
  if (realpath(FolderOf(at).c_str(), folder) == nullptr) {
    *error = "cannot follow the link " + path + " to " + at + ": " + strerror(errno);
    return false;
  }
  std::string name = at.substr(at.rfind('/') + 1);
  *target = std::string(folder) + (std::string_view(folder) == "/" ? "" : "/") + name;
  return true;
}

bool ChooseOutputFile(const std::string& path, std::string* target, std::string* error) {
  *target = path;
  struct stat link;
  // A name that does not exist yet is made; one that cannot be looked at is
  // left to the writing, which says why.
  if (lstat(path.c_str(), &link) != 0)
    return true;
  struct stat named;
  if (S_ISLNK(link.st_mode) && stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT)
      return DanglingTarget(path, target, error);
    *error = "cannot follow the link " + path + ": " + strerror(errno);
    return false;
  }
  if (!S_ISLNK(link.st_mode))
    named = link;
  if (!S_ISREG(named.st_mode)) {
    *error = "refusing to replace " + path + ": it " +
             (S_ISLNK(link.st_mode) ? "leads to " : "is ") + KindOf(named.st_mode) +
             ", not a regular file";
    return false;
  }

  // The same file from the running tool's point of view: the tool itself
  // cannot be replaced by its own output.
  struct stat tool;
  if (stat("/proc/self/exe", &tool) == 0 && tool.st_dev == named.st_dev &&
      tool.st_ino == named.st_ino) {
    *error = "refusing to overwrite keldoran itself with " + path;
    return false;
  }
  if (S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      *error = "cannot follow the link " + path + ": " + strerror(errno);
      return false;
    }
    *target = resolved;
  }
  return true;
}
