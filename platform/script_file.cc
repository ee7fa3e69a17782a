// The script handed to Regina as the file of the executable's own path
// (platform.h, ServeScriptFile).

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

struct ServedScript {
  std::string path;
  std::string name;  // the path's last part: what the descriptors are called
  std::span<const uint8_t> text;
  // The running executable as the file system knows it, asked at the
  // first open of another name: another name of that file is the file.
  bool asked = false;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Set once, before the script starts, and kept to the end of the process.
ServedScript* served = nullptr;

bool OnlyReads(const char* mode) {
  return mode != nullptr && mode[0] == 'r' && strchr(mode, '+') == nullptr;
}

// The path itself answers whatever lies there now: Regina opens it to start
// the script, and that must be the script that was verified. Any other name
// answers only while it leads to the running executable. fstatat asks the
// disk itself: stat is also the seam that answers for packed data files,
// which show the executable's device and inode.
bool IsTheScript(const char* path) {
  if (strcmp(path, served->path.c_str()) == 0)
    return true;
  struct stat status;
  if (!served->asked) {
    served->asked = true;
    if (fstatat(AT_FDCWD, "/proc/self/exe", &status, 0) == 0) {
      served->identified = true;
      served->device = status.st_dev;
      served->inode = status.st_ino;
    }
  }
  return served->identified && fstatat(AT_FDCWD, path, &status, 0) == 0 &&
         status.st_dev == served->device && status.st_ino == served->inode;
}

}  // namespace

void ServeScriptFile(const char* path, std::span<const uint8_t> text) {
  served = new ServedScript;
  served->path = path;
  const char* slash = strrchr(path, '/');
  served->name = slash != nullptr ? slash + 1 : path;
  served->text = text;
}

FILE* OpenScriptFile(const char* path, const char* mode, bool* isServed) {
  *isServed = served != nullptr && path != nullptr && OnlyReads(mode) && IsTheScript(path);
  if (!*isServed)
    return nullptr;
  return OpenMemoryFile(served->name, served->text, mode);
}

char* ScriptRealPath(const char* path, char* resolved, bool* isServed) {
  *isServed = served != nullptr && path != nullptr && strcmp(path, served->path.c_str()) == 0;
  return *isServed ? ServedRealPath(served->path, resolved) : nullptr;
}
