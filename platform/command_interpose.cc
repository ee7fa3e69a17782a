// The shared launcher's side of empty commands (platform.h): the executable
// defines execvp, so that the installed Regina's start of a command binds
// here; the real one is the next definition in the lookup order.

#include <dlfcn.h>
#include <unistd.h>

#include "platform/platform.h"

using ExecFunction = int (*)(const char*, char* const[]);

extern "C" int execvp(const char* file, char* const argv[]) noexcept {
  if (IsEmptyCommand(file, argv))
    EndEmptyCommand();
  static ExecFunction real = reinterpret_cast<ExecFunction>(dlsym(RTLD_NEXT, "execvp"));
  return real(file, argv);
}
