#pragma once

#include "platform/platform.h"

// What the fake DosGetInfoBlocks returns next: rc, and when rc is 0 a PIB
// with these two addresses.
void SetFakeInfoBlocks(uint32_t rc, char* environmentArea, char* commandLine);
