#include "platform/platform.h"

#include <cstring>

// The path the environment area records is the one /proc/self/exe named when
// the area was built; /proc/self/exe itself keeps naming the started file.
FILE* OpenExecutable(const char* exePath) {
  PIB* pib = nullptr;
  if (DosGetInfoBlocks(nullptr, &pib) == 0 && pib->pib_pchcmd != nullptr) {
    // The path is the string right before the command line: step back from
    // its NUL to its first byte.
    const char* runningPath = pib->pib_pchcmd - 1;
    while (runningPath > pib->pib_pchenv && runningPath[-1] != '\0')
      --runningPath;
    if (strcmp(exePath, runningPath) == 0)
      return fopen("/proc/self/exe", "rb");
  }
  return fopen(exePath, "rb");
}
