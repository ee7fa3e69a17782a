#include "script/script.h"

#include <algorithm>

bool SourceHasClause(std::span<const uint8_t> source) {
  // The interpreter reads the text only up to a NUL.
  source = source.first(std::find(source.begin(), source.end(), 0) - source.begin());
  size_t i = 0, n = source.size();

  // An end-of-file mark as the last byte, at the start of a line, as DOS
  // and OS/2 editors leave it, is no part of the program.
  if (n >= 1 && source[n - 1] == 0x1A && (n == 1 || source[n - 2] == '\n' || source[n - 2] == '\r'))
    --n;
  if (n >= 2 && source[0] == '#' && source[1] == '!')  // "#!" line: not REXX
    while (i < n && source[i] != '\n' && source[i] != '\r')
      ++i;

  bool continued = false;  // a comma carries the clause on past the line end
  while (i < n) {
    uint8_t c = source[i];
    if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      // An unterminated comment is the interpreter's to report.
      if (!SkipComment(source, &i))
        return true;
    } else if (c == '-' && i + 1 < n && source[i + 1] == '-') {
      // A line comment ends at the first control character, a tab included.
      i += 2;
      while (i < n && source[i] >= 0x20)
        ++i;
    } else if (c == '\n' || c == '\r') {
      continued = false;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
      ++i;
    } else if ((c == ';' || c == ',') && !continued) {
      // A comma with only blanks and comments up to the line end continues
      // nothing; with anything else after it, it is part of a clause.
      continued = c == ',';
      ++i;
    } else {
      return true;
    }
  }
  return false;
}

bool SkipComment(std::span<const uint8_t> source, size_t* at) {
  size_t i = *at + 2, n = source.size();
  int depth = 1;
  while (i < n && depth > 0) {
    if (source[i] == '*' && i + 1 < n && source[i + 1] == '/') {
      --depth;
      i += 2;
    } else if (source[i] == '/' && i + 1 < n && source[i + 1] == '*') {
      ++depth;
      i += 2;
    } else {
      ++i;
    }
  }
  *at = i;
  return depth == 0;
}
