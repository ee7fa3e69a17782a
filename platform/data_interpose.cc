// The shared launcher's side of the served data files (platform.h): the
// executable defines these functions and exports them, so that the
// installed Regina's and RexxUtil's calls of them bind here; the real ones
// are the next definitions in the lookup order. fopen and realpath are
// defined in routine_interpose.cc, which hands them on here.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "platform/platform.h"

template <typename Function>
static Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode is read only when the flags say that one was passed.
static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

using OpenFunction = int (*)(const char*, int, ...);

static int Open(const char* path, int flags, mode_t mode, const char* name) {
  OpenFunction real = Next<OpenFunction>(name);
  int fd = real(path, flags, mode);
  return fd >= 0 ? fd : OpenDataDescriptor(path, flags, errno);
}

extern "C" {

// What the installed Regina and RexxUtil, built against an older C library,
// call for stat; no longer declared by the headers.
int __xstat(int version, const char* path, struct stat* status);
int __xstat64(int version, const char* path, struct stat64* status);

int __xstat(int version, const char* path, struct stat* status) {
  static auto real = Next<int (*)(int, const char*, struct stat*)>("__xstat");
  int rc = real(version, path, status);
  return rc == 0 || !DataFileStatus(path, errno, status) ? rc : 0;
}

int __xstat64(int version, const char* path, struct stat64* status) {
  static auto real = Next<int (*)(int, const char*, struct stat64*)>("__xstat64");
  int rc = real(version, path, status);
  return rc == 0 || !DataFileStatus64(path, errno, status) ? rc : 0;
}

int stat(const char* path, struct stat* status) noexcept {
  static auto real = Next<int (*)(const char*, struct stat*)>("stat");
  int rc = real(path, status);
  return rc == 0 || !DataFileStatus(path, errno, status) ? rc : 0;
}

int stat64(const char* path, struct stat64* status) noexcept {
  static auto real = Next<int (*)(const char*, struct stat64*)>("stat64");
  int rc = real(path, status);
  return rc == 0 || !DataFileStatus64(path, errno, status) ? rc : 0;
}

int access(const char* path, int how) noexcept {
  static auto real = Next<int (*)(const char*, int)>("access");
  int rc = real(path, how);
  return rc == 0 || !DataFileAccessible(path, how, errno) ? rc : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open(path, flags, mode, "open");
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return Open(path, flags, mode, "open64");
}

// The fortified realpath, which RexxUtil calls with a buffer of known size:
// served as realpath is.
char* __realpath_chk(const char* path, char* resolved, size_t) noexcept {
  return realpath(path, resolved);
}

}  // extern "C"
