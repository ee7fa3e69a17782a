// A DosGetInfoBlocks that hands out whatever area the test set.
#include "tests/support/fake_info_blocks.h"

#include <cstdio>

static PIB fakePib;
static uint32_t fakeRc = 0;

void SetFakeInfoBlocks(uint32_t rc, char* environmentArea, char* commandLine) {
  fakeRc = rc;
  fakePib = PIB{};
  fakePib.pib_pchenv = environmentArea;
  fakePib.pib_pchcmd = commandLine;
}

// A nonzero rc returns before either pointer is written, so the caller's tib and pib keep what
// they held.
uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib) {
  static TIB fakeTib;
  if (fakeRc != 0)
    return fakeRc;
  // tib may be null; pib may not, as it is written unchecked.
  if (tib != nullptr)
    *tib = &fakeTib;
  *pib = &fakePib;
  return 0;
}

FILE* OpenExecutable(const char* exePath) {
  return fopen(exePath, "rb");
}
