// What keldoran pack says about the calls of a program of several files:
// routines that a packed file calls but that were left out beside the
// script, and calls of the script itself that a tokenised file cannot
// answer. Every packed file is looked at, the script and each routine.

#include <dirent.h>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "packer/tool.h"
#include "script/script.h"

namespace {

// Regina's built-in functions, which a call reaches before any file.
const char* const BUILT_INS[] = {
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

// A symbol's name is in upper case, and a literal one reaches a built-in
// only when written in upper case.
bool IsBuiltIn(std::string_view name) {
  return std::any_of(std::begin(BUILT_INS), std::end(BUILT_INS),
                     [&](const char* builtIn) { return name == builtIn; });
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The regular files of a folder, but the one left out.
std::vector<std::string> FilesBeside(const std::string& folder, const std::string& leftOut) {
  std::vector<std::string> names;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr)
    return names;
  while (const dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    if (name != leftOut && IsRegularFile(path))
      names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());  // the same warnings whatever order readdir gives
  return names;
}

// The first of the names that Regina tries for the call that one of names
// answers, as a packed file finds its routines: empty for none.
std::string Answering(const CalledRoutine& call, std::span<const std::string> suffixes,
                      std::span<const std::string> names) {
  for (const std::string& tried : TriedNames(call.name, suffixes)) {
    size_t at = MatchName(names, tried);
    if (at != std::string::npos)
      return names[at];
  }
  return "";
}

struct PackedText {
  const std::string& path;
  std::span<const uint8_t> text;
};

std::vector<PackedText> ProgramTexts(const PackRequest& request, std::span<const uint8_t> source,
                                     std::span<const PackedRoutine> routines) {
  std::vector<PackedText> texts = {{request.scriptPath, source}};
  for (const PackedRoutine& routine : routines)
    texts.push_back({routine.path, routine.text});
  return texts;
}

}  // namespace

void WarnAboutRoutinesLeftOut(const PackRequest& request, std::span<const uint8_t> source,
                              std::span<const PackedRoutine> routines) {
  std::vector<std::string> suffixes = RoutineSuffixes(getenv("REGINA_SUFFIXES"));
  std::string scriptName = FileName(request.scriptPath);
  // The script answers to its name too (or is warned of below, tokenised).
  std::vector<std::string> packed = {scriptName};
  for (const PackedRoutine& routine : routines)
    packed.push_back(routine.name);
  std::string folder = Folder(request.scriptPath);
  std::vector<std::string> beside = FilesBeside(folder, scriptName);

  std::vector<std::string> warned;
  for (const PackedText& caller : ProgramTexts(request, source, routines)) {
    for (const CalledRoutine& call : ScriptCalledRoutines(caller.text)) {
      if (IsBuiltIn(call.name) || !Answering(call, suffixes, packed).empty())
        continue;
      std::string file = Answering(call, suffixes, beside);
      if (file.empty() || std::find(warned.begin(), warned.end(), file) != warned.end())
        continue;
      warned.push_back(file);
      std::string path = folder == "." ? file : folder == "/" ? "/" + file : folder + "/" + file;
      std::string command = "keldoran pack " + request.scriptPath;
      for (const std::string& routine : request.routinePaths)
        command += " " + routine;
      command += " " + path;
      Warn("%s calls %s, which is not packed, but Regina would run %s beside it; to pack it: %s",
           caller.path.c_str(), call.name.c_str(), path.c_str(), command.c_str());
    }
  }
}

void WarnAboutScriptCalledInImage(const PackRequest& request,
                                  std::span<const PackedRoutine> routines) {
  if (!request.tokenised)
    return;
  std::vector<std::string> suffixes = RoutineSuffixes(getenv("REGINA_SUFFIXES"));
  std::vector<std::string> script = {FileName(request.scriptPath)};
  for (const PackedRoutine& routine : routines) {
    for (const CalledRoutine& call : ScriptCalledRoutines(routine.text)) {
      if (IsBuiltIn(call.name) || Answering(call, suffixes, script).empty())
        continue;
      Warn(
          "%s calls %s, the script itself, but Regina runs a tokenised image only as the main "
          "program: the call will not find it; pack without --tokenised for that",
          routine.path.c_str(), call.name.c_str());
      break;
    }
  }
}
