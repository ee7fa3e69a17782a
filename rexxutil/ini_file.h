// The text of an INI file as SysIni reads and rewrites it: sections of
// name=value lines, with comment lines kept where they stand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct IniKey {
  std::string name, value;
  std::vector<std::string> comments;  // the lines after it, as read (newline included)
};

struct IniSection {
  std::string name;
  size_t start = 0;                   // where its [name] line starts in the text
  std::vector<std::string> comments;  // the lines between [name] and its first key
  std::vector<IniKey> keys;
};

struct IniText {
  std::vector<IniSection> sections;
  // What the reader could not place, one "oops: why: line" message each.
  std::string warnings;
};

// Reads the text. A line is "[name]" (blanks after "[" skipped; the name
// runs to "]" or the end), a comment (empty, blank, or ";" first) or
// name=value (leading blanks skipped; the name runs to the first "=", the
// value to the end; no "=" is an empty value). A line ends at a newline;
// its content at the first CR or NUL. Lines before the first section, and
// those starting with "=" or "]" or naming no section, belong nowhere:
// they make warnings, and vanish when their part is rewritten.
IniText ParseIni(std::string_view text);

// Sections as a rewrite writes them: "[name]", its comments, then each key
// as name=value followed by its comments; every line ends with a newline.
std::string FormatIniSections(const std::vector<IniSection>& sections, size_t from);

// The first section or key of that name, in any case; -1 when none.
ptrdiff_t FindIniSection(const IniText& ini, std::string_view name);
ptrdiff_t FindIniKey(const IniSection& section, std::string_view name);
