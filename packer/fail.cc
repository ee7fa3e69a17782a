/*
 * Writes one prefixed failure line to standard error and returns EXIT_FAILED for the caller.
 */
#include <cstdarg>
#include <cstdio>

#include "packer/tool.h"

int Fail(const char* format, ...) {
  fprintf(stderr, "%s: ", TOOL_NAME);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
  return EXIT_FAILED;
}
