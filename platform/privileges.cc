// Giving up what a set-user-ID, set-group-ID or file-capability exec granted:
// a packed script runs with its caller's privileges, as a script run by the
// interpreter does (the kernel ignores those bits on scripts).

#include "platform/platform.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>

// The C library has no wrapper for these two; the kernel's calls do it all.
static int ClearCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, sets) != 0)
    return errno;
  if (syscall(SYS_capget, &header, sets) != 0)
    return errno;
  for (const __user_cap_data_struct& set : sets)
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0)
      return EPERM;
  return 0;
}

int DropGainedPrivileges() {
  if (getauxval(AT_SECURE) == 0)
    return 0;

  // Groups first: once the user ids are the caller's, the right to set them
  // may be gone.
  gid_t gid = getgid();
  uid_t uid = getuid();
  if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
    return errno;
  gid_t realGid, effectiveGid, savedGid;
  uid_t realUid, effectiveUid, savedUid;
  if (getresgid(&realGid, &effectiveGid, &savedGid) != 0 ||
      getresuid(&realUid, &effectiveUid, &savedUid) != 0)
    return errno;
  if (realGid != gid || effectiveGid != gid || savedGid != gid || realUid != uid ||
      effectiveUid != uid || savedUid != uid)
    return EPERM;

  // A caller whose real uid is 0 had root's capabilities before the exec;
  // they come with the uid, not with the file, and stay.
  if (uid == 0)
    return 0;
  return ClearCapabilities();
}
