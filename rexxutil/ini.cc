// SysIni: reads and writes INI files. Each call reads the file afresh and
// each write is complete, the file closed, before the call returns.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "rexxutil/groups.h"
#include "rexxutil/ini_file.h"
#include "rexxutil/util.h"

namespace {

constexpr char ERROR_TEXT[] = "ERROR:";

// The whole content of an open file; nullopt when reading fails (a folder
// reads as empty, as C's stdio reads it).
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<size_t>(got));
    } else if (got == 0) {
      return text;
    } else if (errno == EISDIR) {
      return std::string();
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

// Whether a missing file could be made where it is named: its folder
// exists and may be written.
bool CouldCreate(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0;
}

// The file's text for a lookup, never creating it: a missing file that
// could be made reads as empty; nullopt when it cannot be read or made.
std::optional<std::string> ReadForLookup(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && CouldCreate(path))
      return std::string();
    return std::nullopt;
  }
  std::optional<std::string> text = ReadAll(fd);
  close(fd);
  return text;
}

void PrintWarnings(const IniText& ini) {
  if (ini.warnings.empty())
    return;
  fputs(ini.warnings.c_str(), stderr);
  fflush(stderr);
}

// What a change does to the parsed file: the text from offset start on is
// replaced by tail. Nothing to change: nullopt.
struct Rewrite {
  size_t start;
  std::string tail;
};

std::optional<Rewrite> SetKey(const std::string& text, IniText ini, std::string_view app,
                              std::string_view key, std::string_view value) {
  ptrdiff_t s = FindIniSection(ini, app);
  if (s < 0) {
    // A new section goes at the end, on a line of its own.
    std::string tail = !text.empty() && text.back() != '\n' ? "\n" : "";
    tail += "[" + Upper(app) + "]\n" + Upper(key) + "=" + std::string(value) + "\n";
    return Rewrite{text.size(), tail};
  }
  IniSection& section = ini.sections[static_cast<size_t>(s)];
  ptrdiff_t k = FindIniKey(section, key);
  if (k < 0) {
    section.keys.push_back({Upper(key), std::string(value), {}});
  } else {
    section.keys[static_cast<size_t>(k)].name = Upper(key);
    section.keys[static_cast<size_t>(k)].value = value;
  }
  return Rewrite{section.start, FormatIniSections(ini.sections, static_cast<size_t>(s))};
}

std::optional<Rewrite> DeleteKey(IniText ini, std::string_view app, std::string_view key) {
  ptrdiff_t s = FindIniSection(ini, app);
  if (s < 0)
    return std::nullopt;
  IniSection& section = ini.sections[static_cast<size_t>(s)];
  ptrdiff_t k = FindIniKey(section, key);
  if (k < 0)
    return std::nullopt;
  section.keys.erase(section.keys.begin() + k);
  return Rewrite{section.start, FormatIniSections(ini.sections, static_cast<size_t>(s))};
}

// Rewrites from the section before the one deleted, as the original does.
std::optional<Rewrite> DeleteSection(IniText ini, std::string_view app) {
  ptrdiff_t s = FindIniSection(ini, app);
  if (s < 0)
    return std::nullopt;
  size_t from = s > 0 ? static_cast<size_t>(s) - 1 : 0;
  size_t start = ini.sections[from].start;
  ini.sections.erase(ini.sections.begin() + s);
  return Rewrite{start, FormatIniSections(ini.sections, from)};
}

enum class Change { SET, DELETE_KEY, DELETE_SECTION };

// Applies one change to the file and closes it. A missing file is made
// only to set a key. Failures leave the result '' as successes do.
void ChangeFile(const std::string& path, Change change, std::string_view app,
                std::string_view key = {}, std::string_view value = {}) {
  int flags = O_RDWR | O_CLOEXEC | (change == Change::SET ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0)
    return;
  std::optional<std::string> text = ReadAll(fd);
  if (text) {
    IniText ini = ParseIni(*text);
    // The original reads the file twice for a change, and warns twice.
    PrintWarnings(ini);
    PrintWarnings(ini);
    std::optional<Rewrite> rewrite =
        change == Change::SET          ? SetKey(*text, std::move(ini), app, key, value)
        : change == Change::DELETE_KEY ? DeleteKey(std::move(ini), app, key)
                                       : DeleteSection(std::move(ini), app);
    if (rewrite) {
      size_t done = 0;
      while (done < rewrite->tail.size()) {
        ssize_t put = pwrite(fd, rewrite->tail.data() + done, rewrite->tail.size() - done,
                             static_cast<off_t>(rewrite->start + done));
        if (put < 0 && errno == EINTR)
          continue;
        if (put <= 0)
          break;
        done += static_cast<size_t>(put);
      }
      if (done == rewrite->tail.size())
        (void)!ftruncate(fd, static_cast<off_t>(rewrite->start + done));
    }
  }
  close(fd);
}

// SysIni([file], app, key [, value]): see each form below.
APIRET SysIni(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 4 || Arg(argc, argv, 1).empty())
    return INCORRECT_CALL;
  std::string path(Arg(argc, argv, 0));
  if (path.empty())
    path = "win.ini";
  std::string_view app = Arg(argc, argv, 1);
  std::string_view key = Arg(argc, argv, 2);

  // SysIni(f, 'ALL:', stem): the section names.
  if (Upper(app) == "ALL:") {
    if (argc != 3) {
      SetResult(result, ERROR_TEXT);
      return CALL_DONE;
    }
    std::vector<std::string> names;
    if (std::optional<std::string> text = ReadForLookup(path)) {
      IniText ini = ParseIni(*text);
      PrintWarnings(ini);
      for (const IniSection& s : ini.sections)
        names.push_back(s.name);
    }
    SetStem(StemName(key), names);
    SetResult(result, "");
    return CALL_DONE;
  }

  // SysIni(f, app), SysIni(f, app, ''), SysIni(f, app, 'DELETE:'): delete
  // the section.
  if (argc == 2 || (argc == 3 && (key.empty() || Upper(key) == "DELETE:"))) {
    ChangeFile(path, Change::DELETE_SECTION, app);
    SetResult(result, "");
    return CALL_DONE;
  }

  // SysIni(f, app, 'ALL:', stem): the key names of the section.
  if (Upper(key) == "ALL:") {
    if (argc != 4) {
      SetResult(result, ERROR_TEXT);
      return CALL_DONE;
    }
    std::vector<std::string> names;
    if (std::optional<std::string> text = ReadForLookup(path)) {
      IniText ini = ParseIni(*text);
      PrintWarnings(ini);
      if (ptrdiff_t s = FindIniSection(ini, app); s >= 0)
        for (const IniKey& k : ini.sections[static_cast<size_t>(s)].keys)
          names.push_back(k.name);
    }
    SetStem(StemName(Arg(argc, argv, 3)), names);
    SetResult(result, "");
    return CALL_DONE;
  }

  // SysIni(f, app, key): the value.
  if (argc == 3) {
    std::optional<std::string> text = ReadForLookup(path);
    if (!text) {
      SetResult(result, "");
      return CALL_DONE;
    }
    IniText ini = ParseIni(*text);
    PrintWarnings(ini);
    ptrdiff_t s = FindIniSection(ini, app);
    ptrdiff_t k = s < 0 ? -1 : FindIniKey(ini.sections[static_cast<size_t>(s)], key);
    SetResult(result,
              k < 0 ? ERROR_TEXT
                    : ini.sections[static_cast<size_t>(s)].keys[static_cast<size_t>(k)].value);
    return CALL_DONE;
  }

  // A key without a name cannot be written (the original crashes).
  if (key.empty())
    return INCORRECT_CALL;
  std::string_view value = Arg(argc, argv, 3);
  if (Upper(value) == "DELETE:")
    ChangeFile(path, Change::DELETE_KEY, app, key);
  else
    ChangeFile(path, Change::SET, app, key, value);
  SetResult(result, "");
  return CALL_DONE;
}

const UtilFunction INI_FUNCTIONS[] = {
    {"SYSINI", SysIni},
};

}  // namespace

std::span<const UtilFunction> IniFunctions() {
  return INI_FUNCTIONS;
}
