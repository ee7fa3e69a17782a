// What keldoran pack says about a script that will not run as its author
// expects, without refusing it: the file is written all the same.

#include <cstdarg>
#include <cstdio>

#include "packer/tool.h"
#include "script/script.h"

static void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void Warn(const char* format, ...) {
  fputs("keldoran: warning: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fputc('\n', stderr);
}

void WarnAboutScript(const std::string& scriptPath, std::span<const uint8_t> source,
                     bool selfContained, bool tokenised) {
  // Debian's libregina.a cannot load a function package at all.
  if (selfContained && ScriptCalls(source, "RxFuncAdd"))
    Warn(
        "%s calls RxFuncAdd, but a self-contained file cannot load function packages; "
        "--shared makes a file that can",
        scriptPath.c_str());
  // Regina keeps no source in its images: SOURCELINE() is 0, SOURCELINE(n) error 40.
  if (tokenised && ScriptCalls(source, "SOURCELINE"))
    Warn("%s calls SOURCELINE, but a tokenised image carries no source lines", scriptPath.c_str());
}
