#include "launcher/launcher.h"

#include <cstdlib>

// exit() flushes the standard streams; nothing else is released first.
void EndProcess(int32_t status) {
  exit(status);
}
