// Linux stand-ins for the OS/2 services the launcher was written against,
// and the one Linux step that OS/2 had no need of: giving up privileges.
#pragma once

#include <cstdint>
#include <cstdio>

// Thread information block. The launcher never reads it; it exists so that
// DosGetInfoBlocks keeps its shape.
struct TIB {
  void* tib_pexchain;
  void* tib_pstack;
  void* tib_pstacklimit;
  void* tib_ptib2;
  uint32_t tib_version;
  uint32_t tib_ordinal;
};

// Process information block. pib_pchenv addresses the environment area:
//   environment strings, each NUL-terminated ("NAME=value"), none empty
//   one more NUL, ending the list (so no strings at all gives two NULs)
//   the fully qualified path of the executable, NUL-terminated ("/proc/self/exe"
//   when that path is longer than the kernel will spell out)
//   the program name as invoked, NUL-terminated        <- pib_pchcmd
//   the arguments as one string, NUL-terminated, possibly empty
struct PIB {
  uint32_t pib_ulpid;
  uint32_t pib_ulppid;
  uint32_t pib_hmte;
  char* pib_pchcmd;
  char* pib_pchenv;
  uint32_t pib_flstatus;
  uint32_t pib_ultype;
};

// Builds the area once, from environ, /proc/self/exe and /proc/self/cmdline,
// in storage that lives until the process ends. Returns 0, or the errno of
// whatever failed (so the caller reports it with its return code).
uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib);

// fopen(exePath, "rb"), except that when exePath is the path of the running
// executable as its environment area records it, the file is opened through
// /proc/self/exe: that is always the very file that was started, even when
// a new one has since been renamed over the path or the path was removed.
FILE* OpenExecutable(const char* exePath);

// In secure-execution mode (the file is set-user-ID or set-group-ID, or
// carries capabilities) gives up every privilege that the exec granted: the
// real group and user ids become the effective and saved ones, and the
// capability sets are cleared unless the caller is root. Supplementary
// groups stay as the caller had them. Returns 0, or the errno of the step
// that failed; then the privileges may be only partly given up.
int DropGainedPrivileges();

// Makes the lookups of users and groups (getpwuid, getgrgid) read only
// /etc/passwd and /etc/group, whatever /etc/nsswitch.conf names: the
// launcher carries its own C library and cannot load the machine's modules.
// A user known only to a directory service then has no name.
void UseLocalNameServices();

// Grows the heap ahead of the interpreter's start-up and faults its pages in
// one call, which costs less than faulting them one by one.
void PrepareHeap();
