#include "launcher/launcher.h"
#include "rexxutil/rexxutil.h"

// The self-contained launcher cannot load function packages; it carries
// RexxUtil instead and lets the script load it as regina would.
void RegisterBuiltInPackages() {
  RegisterRexxUtilLoaders();
}
