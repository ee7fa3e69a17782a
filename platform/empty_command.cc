// Empty commands sent to CMD (platform.h).

#include <unistd.h>

#include "platform/platform.h"

bool IsEmptyCommand(const char* file, char* const argv[]) {
  return file == nullptr && (argv == nullptr || argv[0] == nullptr);
}

void EndEmptyCommand() {
  // The child is a copy of the launcher: _exit, so that nothing that the
  // parent had buffered is written a second time.
  _exit(0);
}
