// Which file keldoran pack replaces for an output name. Only a regular file
// is replaced: a device, a FIFO or a folder that the name leads to would be
// swapped for a regular file by the atomic rename, and what used to read or
// write through it would be cut off. A symlink to a regular file is written
// through, as a compiler writes its output, so the link stays a link.

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

bool ChooseOutputFile(const std::string& path, std::string* target, std::string* error) {
  *target = path;
  struct stat link;
  // A name that does not exist yet is made; one that cannot be looked at is
  // left to the writing, which says why.
  if (lstat(path.c_str(), &link) != 0)
    return true;
  struct stat named;
  if (S_ISLNK(link.st_mode) && stat(path.c_str(), &named) != 0)
    return true;  // a link to nothing is replaced by the new file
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
