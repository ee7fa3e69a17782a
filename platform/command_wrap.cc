// The self-contained launcher's side of empty commands (platform.h): it is
// linked with ld --wrap=execvp, so that Regina's start of a command comes
// here first.

#include "platform/platform.h"

extern "C" {

int __real_execvp(const char* file, char* const argv[]);

int __wrap_execvp(const char* file, char* const argv[]) {
  if (IsEmptyCommand(file, argv))
    EndEmptyCommand();
  return __real_execvp(file, argv);
}

}  // extern "C"
