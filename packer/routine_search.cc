// How a call finds a routine's file, as the tool reasons about it: the names
// that Regina tries for a call, and which file of a folder or of the
// packed routines each one opens.

#include <cctype>
#include <cstring>

#include "packer/tool.h"

namespace {

// The suffixes that Regina tries after those of REGINA_SUFFIXES, in its order.
const char* const DEFAULT_SUFFIXES[] = {".rexx", ".rex", ".cmd", ".rx"};

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::vector<std::string> RoutineSuffixes(const char* reginaSuffixes) {
  // Regina splits the value at white space, commas, colons and dots, and
  // puts a dot in front of each piece.
  std::vector<std::string> suffixes;
  std::string piece;
  for (const char* at = reginaSuffixes; at != nullptr; ++at) {
    char c = *at;
    if (c == '\0' || isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '.') {
      if (!piece.empty())
        suffixes.push_back("." + piece);
      piece.clear();
      if (c == '\0')
        break;
    } else {
      piece += c;
    }
  }
  suffixes.insert(suffixes.end(), std::begin(DEFAULT_SUFFIXES), std::end(DEFAULT_SUFFIXES));
  return suffixes;
}

std::vector<std::string> TriedNames(const std::string& name,
                                    std::span<const std::string> suffixes) {
  std::vector<std::string> names = {name};
  if (name.find('.') == std::string::npos)
    for (const std::string& suffix : suffixes)
      names.push_back(name + suffix);
  return names;
}

bool SameNameButForCase(std::string_view one, std::string_view other) {
  if (one.size() != other.size())
    return false;
  for (size_t i = 0; i < one.size(); ++i)
    if (FoldCase(one[i]) != FoldCase(other[i]))
      return false;
  return true;
}

size_t MatchName(std::span<const std::string> names, std::string_view tried) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == tried)
      return i;
  for (size_t i = 0; i < names.size(); ++i)
    if (SameNameButForCase(names[i], tried))
      return i;
  return std::string::npos;
}
