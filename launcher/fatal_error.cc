#include "launcher/launcher.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

void FatalError(int32_t code, const char* format, ...) {
  // A reader of standard error that has gone away must not turn the end into
  // a death by SIGPIPE: ignore it for these writes only. Their results are
  // not examined; the status is the code whatever became of the message.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);

  va_list arguments;
  va_start(arguments, format);
  WriteFailureLineV(stderr, code, format, arguments);
  va_end(arguments);
  fflush(stderr);

  sigaction(SIGPIPE, &previous, nullptr);
  EndProcess(code);
}
