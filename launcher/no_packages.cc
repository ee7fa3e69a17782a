#include "launcher/launcher.h"

// The shared launcher loads function packages as regina does, the
// installed RexxUtil among them.
void RegisterBuiltInPackages() {}
