#include "launcher/launcher.h"

// The command line reaches the script only through the environment area, so
// argc and argv are not looked at.
int main() {
  return LauncherMain();
}
