// RexxUtil, built into the self-contained launcher: Debian's static Regina
// cannot load function packages, so the launcher brings this one itself.
#pragma once

// Registers the launcher's own RxFuncAdd, RxFuncQuery, RxFuncDrop and
// RxFuncErrMsg, which load the functions below when a script asks for
// RexxUtil, as regina loads its library. Nothing of RexxUtil itself is
// registered until the script loads it. Call once, before RexxStart.
void RegisterRexxUtilLoaders();
