#include "script/script.h"

#include <algorithm>

bool SourceHasClause(std::span<const uint8_t> source) {
  // The interpreter reads the text only up to a NUL.
  source = source.first(std::find(source.begin(), source.end(), 0) - source.begin());
  size_t i = 0, n = source.size();

  if (n >= 2 && source[0] == '#' && source[1] == '!')  // "#!" line: not REXX
    while (i < n && source[i++] != '\n') {
    }
  if (n - i == 1 && source[i] == 0x1A)  // a lone end-of-file mark
    return false;

  int depth = 0;  // comments nest
  while (i < n) {
    uint8_t c = source[i];
    if (depth > 0) {
      if (c == '*' && i + 1 < n && source[i + 1] == '/') {
        --depth;
        i += 2;
      } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
        ++depth;
        i += 2;
      } else {
        ++i;
      }
    } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (c == ' ' || c == ';' || (c >= '\t' && c <= '\r')) {
      ++i;
    } else {
      return true;
    }
  }
  // An unterminated comment is the interpreter's to report.
  return depth > 0;
}
