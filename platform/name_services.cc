#include "platform/platform.h"

#include <nss.h>

// A statically linked C library still loads the name-service modules that
// /etc/nsswitch.conf names beyond "files" and "dns", and such a module,
// built against the machine's shared C library, cannot run in this process:
// Debian's "passwd: files systemd" crashes the first lookup of a user that
// /etc/passwd does not hold. The files are read by the C library itself.
void UseLocalNameServices() {
  __nss_configure_lookup("passwd", "files");
  __nss_configure_lookup("group", "files");
}
