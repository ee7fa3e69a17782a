// The routines of keldoran pack SCRIPT ROUTINE...: reading and naming them,
// and the warning about routines that the script calls but that were left
// out.

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "packer/tool.h"
#include "script/script.h"

static std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

static std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int ReadRoutineFiles(const std::vector<std::string>& paths, const std::string& scriptPath,
                     const std::string& outputPath, std::vector<PackedRoutine>* routines) {
  std::string outputName = FileName(outputPath);
  routines->clear();
  uint64_t total = 0;
  for (const std::string& path : paths) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
      return Fail("cannot read the routine %s: %s", path.c_str(), strerror(errno));
    if (!S_ISREG(status.st_mode))
      return Fail("the routine %s is not a regular file: nothing written", path.c_str());
    PackedRoutine routine{.path = path, .name = FileName(path), .text = {}};
    if (routine.name.size() > ROUTINE_NAME_MAX)
      return Fail("the routine %s has a name longer than %lu bytes: nothing written", path.c_str(),
                  static_cast<unsigned long>(ROUTINE_NAME_MAX));
    for (const PackedRoutine& before : *routines)
      if (before.name == routine.name)
        return Fail("two routines are named %s (%s and %s): nothing written", routine.name.c_str(),
                    before.path.c_str(), path.c_str());
    if (routine.name == outputName)
      return Fail("the routine %s has the output's name %s: nothing written", path.c_str(),
                  outputPath.c_str());
    FileIdentity identity;
    std::string error;
    uint64_t nulAt = UINT64_MAX;
    if (!ReadWholeFile(path, MAX_SCRIPT_SIZE, &routine.text, &identity, &error, &nulAt)) {
      if (nulAt != UINT64_MAX)
        return Fail("the routine %s %s, which REXX does not allow: nothing written", path.c_str(),
                    error.c_str());
      return Fail("cannot read the routine %s: %s", path.c_str(), error.c_str());
    }
    if (IsFile(scriptPath, identity))
      return Fail("the routine %s is the script itself: nothing written", path.c_str());
    if (IsFile(outputPath, identity))
      return Fail("refusing to overwrite the routine %s with the executable %s", path.c_str(),
                  outputPath.c_str());
    total += routine.text.size();
    if (total > MAX_SCRIPT_SIZE)
      return Fail("the routines are larger than %llu bytes together: nothing written",
                  static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
    routines->push_back(std::move(routine));
  }
  return EXIT_DONE;
}

// The suffixes that Regina tries after a routine's name, in its order.
static const char* const ROUTINE_SUFFIXES[] = {"", ".rexx", ".rex", ".cmd", ".rx"};

// Regina's built-in functions, which a call reaches before any file.
static const char* const BUILT_INS[] = {
    "ABBREV",       "ABS",          "ADDRESS",     "ARG",       "B2C",       "B2X",
    "BEEP",         "BITAND",       "BITCHG",      "BITCLR",    "BITCOMP",   "BITOR",
    "BITSET",       "BITTST",       "BITXOR",      "BUFTYPE",   "C2B",       "C2D",
    "C2X",          "CD",           "CENTER",      "CENTRE",    "CHANGESTR", "CHARIN",
    "CHAROUT",      "CHARS",        "CHDIR",       "CLOSE",     "COMPARE",   "COMPRESS",
    "CONDITION",    "COPIES",       "COUNTSTR",    "CRYPT",     "D2C",       "D2X",
    "DATATYPE",     "DATE",         "DELSTR",      "DELWORD",   "DESBUF",    "DIGITS",
    "DIRECTORY",    "DROPBUF",      "EOF",         "ERRORTEXT", "EXISTS",    "EXPORT",
    "FIND",         "FORK",         "FORM",        "FORMAT",    "FREESPACE", "FUZZ",
    "GETCALLSTACK", "GETCWD",       "GETENV",      "GETPID",    "GETSPACE",  "GETTID",
    "HASH",         "IMPORT",       "INDEX",       "INSERT",    "JUSTIFY",   "LASTPOS",
    "LEFT",         "LENGTH",       "LINEIN",      "LINEOUT",   "LINES",     "LOWER",
    "MAKEBUF",      "MAX",          "MIN",         "OPEN",      "OVERLAY",   "POOLID",
    "POPEN",        "POS",          "PUTENV",      "QUALIFY",   "QUEUED",    "RANDOM",
    "RANDU",        "READCH",       "READLN",      "REVERSE",   "RIGHT",     "RXFUNCADD",
    "RXFUNCDROP",   "RXFUNCERRMSG", "RXFUNCQUERY", "RXQUEUE",   "SEEK",      "SHOW",
    "SIGN",         "SLEEP",        "SOURCELINE",  "SPACE",     "STATE",     "STORAGE",
    "STREAM",       "STRIP",        "SUBSTR",      "SUBWORD",   "SYMBOL",    "TIME",
    "TRACE",        "TRACEBACK",    "TRANSLATE",   "TRIM",      "TRUNC",     "UNAME",
    "UNIXERROR",    "UPPER",        "USERID",      "VALUE",     "VERIFY",    "WORD",
    "WORDINDEX",    "WORDLENGTH",   "WORDPOS",     "WORDS",     "WRITECH",   "WRITELN",
    "X2B",          "X2C",          "X2D",         "XRANGE",
};

static bool IsBuiltIn(std::string_view name) {
  return std::any_of(std::begin(BUILT_INS), std::end(BUILT_INS),
                     [&](const char* builtIn) { return name == builtIn; });
}

// The name a call must use for Regina to open file: the file name less one
// of the suffixes, as Regina spells a symbol's name, in upper case. Empty
// when no call of a symbol leads to it.
static std::string CalledName(const std::string& file) {
  for (const char* suffix : ROUTINE_SUFFIXES) {
    size_t length = strlen(suffix);
    if (file.size() <= length || file.compare(file.size() - length, length, suffix) != 0)
      continue;
    std::string name = file.substr(0, file.size() - length);
    bool upper = std::none_of(name.begin(), name.end(), [](char c) { return islower(c); });
    if (upper && name.find('.') == std::string::npos)
      return name;
  }
  return "";
}

static bool IsPacked(const std::string& name, std::span<const PackedRoutine> routines) {
  for (const char* suffix : ROUTINE_SUFFIXES)
    for (const PackedRoutine& routine : routines)
      if (routine.name == name + suffix)
        return true;
  return false;
}

// The file that Regina would open for a call of name in folder: the first
// suffix that it tries whose file is a regular file. Empty for none.
static std::string FoundFile(const std::string& folder, const std::string& name) {
  for (const char* suffix : ROUTINE_SUFFIXES) {
    std::string path = folder == "." ? name + suffix : folder + "/" + name + suffix;
    if (IsRegularFile(path))
      return path;
  }
  return "";
}

void WarnAboutRoutinesLeftOut(const PackRequest& request, std::span<const uint8_t> source,
                              std::span<const PackedRoutine> routines) {
  std::string folder = Folder(request.scriptPath);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr)
    return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    std::string name = CalledName(entry->d_name);
    if (!name.empty())
      names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  for (const std::string& name : names) {
    if (IsBuiltIn(name) || IsPacked(name, routines) || !ScriptCalls(source, name) ||
        ScriptHasLabel(source, name))
      continue;
    std::string path = FoundFile(folder == "/" ? "" : folder, name);
    if (path.empty())
      continue;
    std::string command = "keldoran pack " + request.scriptPath;
    for (const std::string& routine : request.routinePaths)
      command += " " + routine;
    command += " " + path;
    Warn("%s calls %s, which is not packed, but Regina would run %s beside it; to pack it: %s",
         request.scriptPath.c_str(), name.c_str(), path.c_str(), command.c_str());
  }
}
