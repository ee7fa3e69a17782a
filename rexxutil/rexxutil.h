// RexxUtil, built into the self-contained launcher: Debian's static Regina
// cannot load function packages, so the launcher brings this one itself.
#pragma once

#include <string_view>

// Registers the launcher's own RxFuncAdd, RxFuncQuery, RxFuncDrop and
// RxFuncErrMsg, which load the functions below when a script asks for
// RexxUtil, as regina loads its library. Nothing of RexxUtil itself is
// registered until the script loads it. Call once, before RexxStart.
void RegisterRexxUtilLoaders();

// Whether RxFuncAdd loads RexxUtil for this module name: RexxUtil in any
// case, regutil as written, or the path of Debian's library. The tool's
// warnings ask the same question of the names a script uses.
bool IsRexxUtilModule(std::string_view module);

// The path of Debian's RexxUtil library on this architecture, which regina
// names in its messages.
extern const char REXXUTIL_LIBRARY_PATH[];
