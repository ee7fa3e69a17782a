#include "rexxutil/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The header's magic numbers: the legacy format with 16-bit numbers, and
// the one with 32-bit numbers.
constexpr uint16_t MAGIC_LEGACY = 0432;
constexpr uint16_t MAGIC_NUMBERS32 = 01036;
// Larger files are no entries (the library's own limit is 32768 bytes).
constexpr size_t MAX_ENTRY = 65536;

// Positions of the strings in the entry's string section.
constexpr size_t CLEAR_SCREEN = 5;
constexpr size_t CURSOR_ADDRESS = 10;
constexpr size_t CURSOR_INVISIBLE = 13;
constexpr size_t CURSOR_NORMAL = 16;

// Little-endian 16-bit signed, as every entry stores its shorts.
int32_t Short(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

// The strings carried for the common terminal families, matched by the
// start of $TERM (the longest start first), for machines without an entry.
struct CarriedTerminal {
  const char* prefix;
  const char* clearScreen;
  const char* cursorAddress;
  const char* cursorInvisible;  // nullptr: the terminal has none
  const char* cursorNormal;
};

constexpr char CUP[] = "\033[%i%p1%d;%p2%dH";
const CarriedTerminal CARRIED[] = {
    {"rxvt-unicode", "\033[H\033[2J", CUP, "\033[?25l", "\033[?12l\033[?25h"},
    {"xterm", "\033[H\033[2J", CUP, "\033[?25l", "\033[?12l\033[?25h"},
    {"screen", "\033[H\033[J", CUP, "\033[?25l", "\033[34h\033[?25h"},
    {"tmux", "\033[H\033[J", CUP, "\033[?25l", "\033[34h\033[?25h"},
    {"rxvt", "\033[H\033[2J", CUP, "\033[?25l", "\033[?25h"},
    {"linux", "\033[H\033[J", CUP, "\033[?25l\033[?1c", "\033[?25h\033[?0c"},
    {"vt100", "\033[H\033[J$<50>", "\033[%i%p1%d;%p2%dH$<5>", nullptr, nullptr},
    {"vt102", "\033[H\033[J$<50>", "\033[%i%p1%d;%p2%dH$<5>", nullptr, nullptr},
    {"vt220", "\033[H\033[J", CUP, "\033[?25l", "\033[?25h"},
};

std::optional<std::string> Carried(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

TerminalStrings CarriedFor(std::string_view term) {
  for (const CarriedTerminal& c : CARRIED)
    if (term.starts_with(c.prefix))
      return {true, Carried(c.clearScreen), Carried(c.cursorAddress), Carried(c.cursorInvisible),
              Carried(c.cursorNormal)};
  return {};
}

// The whole file, if it is a regular file of a plausible size.
std::optional<std::vector<uint8_t>> ReadEntryFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= MAX_ENTRY) {
    std::vector<uint8_t> data(MAX_ENTRY + 1);
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    if (got <= MAX_ENTRY) {
      data.resize(got);
      bytes = std::move(data);
    }
  }
  close(fd);
  return bytes;
}

// The folders searched, in order, as the terminal library searches them.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  auto variable = [](const char* name) {
    const char* value = getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  if (std::string own = variable("TERMINFO"); !own.empty())
    folders.push_back(own);
  if (std::string home = variable("HOME"); !home.empty())
    folders.push_back(home + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* list = getenv("TERMINFO_DIRS"); list != nullptr) {
    std::string_view rest = list;
    for (;;) {
      size_t colon = rest.find(':');
      std::string_view item = rest.substr(0, colon);
      // An empty item adds nothing: the system's folders come last anyway.
      if (!item.empty())
        folders.emplace_back(item);
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

}  // namespace

TerminalStrings ParseTerminfo(std::span<const uint8_t> entry) {
  if (entry.size() < 12)
    return {};
  uint16_t magic = static_cast<uint16_t>(Short(entry, 0));
  size_t numberSize;
  if (magic == MAGIC_LEGACY)
    numberSize = 2;
  else if (magic == MAGIC_NUMBERS32)
    numberSize = 4;
  else
    return {};
  int32_t nameSize = Short(entry, 2), boolCount = Short(entry, 4), numberCount = Short(entry, 6),
          stringCount = Short(entry, 8), tableSize = Short(entry, 10);
  if (nameSize < 0 || boolCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0)
    return {};
  // Each count is below 32768, so none of these sums can overflow.
  size_t at = 12 + static_cast<size_t>(nameSize) + static_cast<size_t>(boolCount);
  at += at % 2;  // the numbers start on an even byte
  at += static_cast<size_t>(numberCount) * numberSize;
  size_t offsets = at;
  size_t table = offsets + static_cast<size_t>(stringCount) * 2;
  size_t tableEnd = table + static_cast<size_t>(tableSize);
  if (tableEnd > entry.size())
    return {};

  auto text = [&](size_t index) -> std::optional<std::string> {
    if (index >= static_cast<size_t>(stringCount))
      return std::nullopt;
    int32_t offset = Short(entry, offsets + index * 2);
    if (offset < 0 || offset >= tableSize)  // -1 absent, -2 cancelled
      return std::nullopt;
    for (size_t end = table + static_cast<size_t>(offset); end < tableEnd; ++end)
      if (entry[end] == 0)
        return std::string(entry.begin() + static_cast<ptrdiff_t>(table + offset),
                           entry.begin() + static_cast<ptrdiff_t>(end));
    return std::nullopt;  // not terminated inside the table
  };
  return {true, text(CLEAR_SCREEN), text(CURSOR_ADDRESS), text(CURSOR_INVISIBLE),
          text(CURSOR_NORMAL)};
}

TerminalStrings LookUpTerminal(std::string_view term) {
  // The names the library refuses: they would leave the folders.
  if (term.empty() || term == "." || term == ".." || term.find('/') != std::string_view::npos ||
      term.size() > 255)
    return {};
  std::string name(term);
  for (const std::string& folder : SearchFolders()) {
    // Entries are filed under their first letter.
    std::optional<std::vector<uint8_t>> bytes =
        ReadEntryFile(folder + "/" + name.substr(0, 1) + "/" + name);
    // A malformed entry is passed over, as the library passes it over.
    if (bytes.has_value())
      if (TerminalStrings found = ParseTerminfo(*bytes); found.found)
        return found;
  }
  return CarriedFor(term);
}

const TerminalStrings& CurrentTerminal() {
  static const TerminalStrings current = [] {
    const char* term = getenv("TERM");
    return term != nullptr ? LookUpTerminal(term) : TerminalStrings{};
  }();
  return current;
}
