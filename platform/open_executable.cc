#include "platform/platform.h"

#include <cstring>

// The path the environment area records is the one /proc/self/exe named when
// the area was built; /proc/self/exe itself keeps naming the started file.
FILE* OpenExecutable(const char* exePath) {
  PIB* pib = nullptr;
  if (DosGetInfoBlocks(nullptr, &pib) == 0 && pib->pib_pchcmd != nullptr) {
    const char* p = pib->pib_pchcmd;
    // The path is the string right before the command line.
    const char* runningPath = p - 1;
    while (runningPath > pib->pib_pchenv && runningPath[-1] != '\0')
      --runningPath;
    if (strcmp(exePath, runningPath) == 0)
      return fopen("/proc/self/exe", "rb");
  }
  return fopen(exePath, "rb");
}
