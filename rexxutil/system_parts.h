// The parts of the system group that live in files of their own.
#pragma once

#include "rexxutil/util.h"

// The OS/2 and Windows functions that do nothing on Linux (stubs.cc).
std::span<const UtilFunction> StubFunctions();
// SysToUnicode and SysFromUnicode (unicode.cc).
std::span<const UtilFunction> UnicodeFunctions();
