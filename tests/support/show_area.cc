// Writes the environment area that DosGetInfoBlocks built for this process,
// from its first byte to the NUL of the argument string, to standard output.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

int main() {
  PIB* pib = nullptr;
  uint32_t rc = DosGetInfoBlocks(nullptr, &pib);
  if (rc != 0) {
    fprintf(stderr, "rc=%u\n", rc);
    return 1;
  }
  const char* tail = pib->pib_pchcmd + strlen(pib->pib_pchcmd) + 1;
  const char* end = tail + strlen(tail) + 1;
  fwrite(pib->pib_pchenv, 1, static_cast<size_t>(end - pib->pib_pchenv), stdout);
  // The command line must follow the path directly.
  return pib->pib_pchcmd[-1] == '\0' ? 0 : 3;
}
