/*
 * Turns INI text into sections and keys, finds entries in them, and turns them back into text.
 * ParseIni records the offset of each section's line, so a caller can change the parsed sections,
 * format them from one section on, and replace the text from that offset to the end. Text before
 * that offset is never reformatted. The lookups return indexes into the same vectors, which
 * erasing or inserting entries can make stale.
 */
#include "rexxutil/ini_file.h"

#include <algorithm>

namespace {

// Folds only ASCII a to z, whatever the locale; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z')
      x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z')
      y = static_cast<char>(y - 'a' + 'A');
    if (x != y)
      return false;
  }
  return true;
}

void Warn(IniText* ini, const char* why, std::string_view line) {
  ini->warnings += "oops: ";
  ini->warnings += why;
  ini->warnings += ": ";
  ini->warnings += line.substr(0, line.find('\0'));  // the line as C would print it
  ini->warnings += '\n';
}

}  // namespace

IniText ParseIni(std::string_view text) {
  IniText ini;
  size_t at = 0;
  while (at < text.size()) {
    size_t newline = text.find('\n', at);
    size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(at, end - at);
    // Kept for IniSection::start: in "a=1\n[x]\n" section x starts at 4.
    size_t lineStart = at;
    at = end;

    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    std::string_view content = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    size_t first = content.find_first_not_of(" \t");
    std::string_view rest = first == std::string_view::npos ? "" : content.substr(first);
    // Fetched anew for each line, because adding a section can reallocate the vector.
    IniSection* section = ini.sections.empty() ? nullptr : &ini.sections.back();

    if (rest.empty() || rest[0] == ';') {
      // A comment before the first section is dropped without a warning.
      if (section != nullptr)
        (section->keys.empty() ? section->comments : section->keys.back().comments)
            .emplace_back(line);
    } else if (rest[0] == '[') {
      std::string_view name = rest.substr(1);
      // Without the min, an all-blank name would pass npos to remove_prefix, which is undefined.
      name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
      name = name.substr(0, name.find(']'));
      // No section is added here, so keys that follow join the previous section, if there is one.
      if (name.empty())
        Warn(&ini, "section name empty", line);
      else
        ini.sections.push_back({std::string(name), lineStart, {}, {}});
    } else if (rest[0] == '=') {
      Warn(&ini, "line starts with equals sign", line);
    } else if (rest[0] == ']') {
      Warn(&ini, "line starts with closing bracket", line);
    } else if (section == nullptr) {
      Warn(&ini, "value out of context", line);
    } else {
      // Only the first "=" splits, and blanks around it stay: "a =b=c" gives the name "a " and the
      // value "b=c".
      size_t equals = rest.find('=');
      IniKey key;
      key.name = rest.substr(0, equals);
      if (equals != std::string_view::npos)
        key.value = rest.substr(equals + 1);
      section->keys.push_back(std::move(key));
    }
  }
  return ini;
}

std::string FormatIniSections(const std::vector<IniSection>& sections, size_t from) {
  std::string text;
  auto comment = [&](const std::string& line) {
    text += line;
    // Only the file's last line can lack its newline; the next line
    // written after it must not join it.
    if (line.empty() || line.back() != '\n')
      text += '\n';
  };
  for (size_t s = from; s < sections.size(); ++s) {
    text += "[" + sections[s].name + "]\n";
    for (const std::string& line : sections[s].comments)
      comment(line);
    for (const IniKey& key : sections[s].keys) {
      text += key.name + "=" + key.value + "\n";
      for (const std::string& line : key.comments)
        comment(line);
    }
  }
  return text;
}

ptrdiff_t FindIniSection(const IniText& ini, std::string_view name) {
  for (size_t i = 0; i < ini.sections.size(); ++i)
    if (SameName(ini.sections[i].name, name))
      return static_cast<ptrdiff_t>(i);
  return -1;
}

ptrdiff_t FindIniKey(const IniSection& section, std::string_view name) {
  for (size_t i = 0; i < section.keys.size(); ++i)
    if (SameName(section.keys[i].name, name))
      return static_cast<ptrdiff_t>(i);
  return -1;
}
