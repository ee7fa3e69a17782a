#include "launcher/launcher.h"
#include "platform/platform.h"

#include <cstring>

static const char* StepOver(const char* p) {
  return p + strlen(p) + 1;
}

void LocateSelf(const char** exePath, const char** argumentTail) {
  TIB* tib = nullptr;
  PIB* pib = nullptr;
  uint32_t rc = DosGetInfoBlocks(&tib, &pib);
  if (rc != 0)
    FatalError(FATAL_INFO_BLOCKS, MSG_INFO_BLOCKS, static_cast<unsigned long>(rc));

  // Step over the environment strings; the first is stepped over before the
  // test, so an area without strings must begin with two NULs.
  const char* p = pib->pib_pchenv;
  const char* path = nullptr;
  do {
    const char* stepped = p;
    p = StepOver(p);
    // An area of a single NUL has no end-of-list NUL: the string just stepped
    // over was the path, as the command line that follows it shows.
    if (p == pib->pib_pchcmd) {
      path = stepped;
      break;
    }
  } while (*p != '\0');
  if (path == nullptr)
    path = p + 1;

  const char* programName = StepOver(path);
  *exePath = path;
  *argumentTail = StepOver(programName);
}
