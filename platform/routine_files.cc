// The script's routines as files of a folder that only Regina, in this
// process, sees (platform.h).

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

struct ServedFolder {
  std::string folder;
  std::vector<RoutineFile> routines;
  // REGINA_MACROS as Regina sees it, and the caller's value it was made of.
  std::string macros;
  std::string macrosFrom;
  bool macrosMade = false;
  bool callerHadMacros = false;
};

// Set once, before the script starts, and kept to the end of the process;
// null while nothing is served, so that the wrapped functions cost a test.
ServedFolder* served = nullptr;

// The routine that path names inside the served folder; null when the path
// lies elsewhere, or the folder's path is now a folder on disk, *inFolder
// saying which.
const RoutineFile* RoutineAt(const char* path, bool* inFolder) {
  *inFolder = false;
  if (served == nullptr || path == nullptr)
    return nullptr;
  const std::string& folder = served->folder;
  if (strncmp(path, folder.c_str(), folder.size()) != 0 || path[folder.size()] != '/')
    return nullptr;
  // A folder made at the path since (the script may have put one in its
  // file's place) is real: nothing in it is hidden. A file put there, a
  // new pack of the program included, holds nothing to hide.
  struct stat status;
  if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    return nullptr;
  *inFolder = true;
  return FindRoutineFile(served->routines, path + folder.size() + 1);
}

}  // namespace

std::string RoutineFolder(const char* exePath) {
  return strchr(exePath, ':') != nullptr ? "/proc/self/exe" : exePath;
}

void ServeRoutineFiles(const std::string& folder, std::span<const RoutineFile> routines) {
  if (routines.empty())
    return;
  served = new ServedFolder;
  served->folder = folder;
  served->routines.assign(routines.begin(), routines.end());
}

FILE* OpenRoutineFile(const char* path, const char* mode, bool* isServed) {
  FILE* script = OpenScriptFile(path, mode, isServed);
  if (*isServed)
    return script;
  bool inFolder = false;
  const RoutineFile* routine = RoutineAt(path, &inFolder);
  // A mode that writes goes to the real fopen, which fails on the file
  // that the folder is.
  *isServed = inFolder && mode != nullptr && mode[0] == 'r' && strchr(mode, '+') == nullptr;
  if (!*isServed)
    return nullptr;
  if (routine == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  return OpenMemoryFile(routine->name, routine->text, mode);
}

char* RoutineRealPath(const char* path, char* resolved, bool* isServed) {
  char* script = ScriptRealPath(path, resolved, isServed);
  if (*isServed)
    return script;
  bool inFolder = false;
  *isServed = RoutineAt(path, &inFolder) != nullptr;
  return *isServed ? ServedRealPath(path, resolved) : nullptr;
}

const char* RoutineEnvironmentValue(const char* name, const char* callerValue) {
  if (served == nullptr || name == nullptr || strcmp(name, "REGINA_MACROS") != 0)
    return callerValue;
  bool has = callerValue != nullptr;
  if (!served->macrosMade || has != served->callerHadMacros ||
      (has && served->macrosFrom != callerValue)) {
    served->macrosFrom = has ? callerValue : "";
    served->callerHadMacros = has;
    served->macros = served->folder;
    if (has && *callerValue != '\0')
      served->macros += ":" + served->macrosFrom;
    served->macrosMade = true;
  }
  return served->macros.c_str();
}
