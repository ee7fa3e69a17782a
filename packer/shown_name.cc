// A name from a packed file as the tool prints it. The file may come from
// anyone: a name holding a line end would forge lines of the report, and
// one holding escape sequences would retitle or recolour the terminal.

#include <cstdio>

#include "packer/tool.h"

// The length of the UTF-8 sequence of a printable character (U+00A0 and
// above, no surrogate, none beyond U+10FFFF) at text[at]; 0 for anything
// else, the C1 controls U+0080 to U+009F included.
static size_t PrintableSequence(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size())
    return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  static constexpr uint32_t SMALLEST[] = {0, 0, 0xA0, 0x800, 0x10000};
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < SMALLEST[length] || surrogate || code > 0x10FFFF ? 0 : length;
}

std::string ShownName(std::string_view name) {
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    size_t sequence = c >= 0x80 ? PrintableSequence(name, i) : 0;
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else if (sequence > 0) {
      shown.append(name, i, sequence);
      i += sequence;
      continue;
    } else {
      char escaped[5];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
    ++i;
  }
  return shown;
}
