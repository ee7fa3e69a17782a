// The tables of RexxUtil's functions, one per group, each in the file that
// implements the group. Only the loading code puts them together.
#pragma once

#include "rexxutil/util.h"

std::span<const UtilFunction> FileFunctions();       // files, folders and searching
std::span<const UtilFunction> StemFunctions();       // stems and variables
std::span<const UtilFunction> SystemFunctions();     // time, versions, processes
std::span<const UtilFunction> StubFunctions();       // OS/2 and Windows functions (stubs.cc)
std::span<const UtilFunction> UnicodeFunctions();    // SysToUnicode, SysFromUnicode
std::span<const UtilFunction> ScreenFunctions();     // screen and keyboard
std::span<const UtilFunction> SemaphoreFunctions();  // event and mutex semaphores
std::span<const UtilFunction> IniFunctions();        // SysIni
