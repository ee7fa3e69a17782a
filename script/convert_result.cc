#include "script/script.h"

#include <cstring>

// Written out rather than strtol, so that no locale can make a byte from
// 0x80 up count as white space or as a digit.
static bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool ConvertResult(const char* chars, size_t length, int32_t* value) {
  const char* nul = static_cast<const char*>(memchr(chars, '\0', length));
  const char* end = nul != nullptr ? nul : chars + length;

  const char* p = chars;
  while (p < end && IsWhiteSpace(*p))
    ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-'))
    negative = *p++ == '-';

  const char* digits = p;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    magnitude = magnitude >= limit ? limit : magnitude * 10 + (*p - '0');
  if (magnitude > limit)
    magnitude = limit;

  if (p == digits) {  // no digits: nothing is consumed
    *value = 0;
    return end == chars;
  }
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return p == end;
}
