// The self-contained launcher's side of the served data files (platform.h):
// it is linked with ld --wrap for each of these functions, so that every
// call of them, Regina's and RexxUtil's included, asks the disk first and
// the package only when the disk has no such file. fopen and realpath are
// wrapped in routine_wrap.cc, which hands them on here.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>

#include "platform/platform.h"

extern "C" {

int __real___xstat(int version, const char* path, struct stat* status);
int __real___xstat64(int version, const char* path, struct stat64* status);
int __real_stat(const char* path, struct stat* status);
int __real_stat64(const char* path, struct stat64* status);
int __real_access(const char* path, int how);
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);

// What Regina, built against an older C library, calls for stat.
int __wrap___xstat(int version, const char* path, struct stat* status) {
  int rc = __real___xstat(version, path, status);
  return rc == 0 || !DataFileStatus(path, errno, status) ? rc : 0;
}

int __wrap___xstat64(int version, const char* path, struct stat64* status) {
  int rc = __real___xstat64(version, path, status);
  return rc == 0 || !DataFileStatus64(path, errno, status) ? rc : 0;
}

int __wrap_stat(const char* path, struct stat* status) {
  int rc = __real_stat(path, status);
  return rc == 0 || !DataFileStatus(path, errno, status) ? rc : 0;
}

int __wrap_stat64(const char* path, struct stat64* status) {
  int rc = __real_stat64(path, status);
  return rc == 0 || !DataFileStatus64(path, errno, status) ? rc : 0;
}

int __wrap_access(const char* path, int how) {
  int rc = __real_access(path, how);
  return rc == 0 || !DataFileAccessible(path, how, errno) ? rc : 0;
}

// The mode is read only when the flags say that one was passed.
static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = __real_open(path, flags, mode);
  return fd >= 0 ? fd : OpenDataDescriptor(path, flags, errno);
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  int fd = __real_open64(path, flags, mode);
  return fd >= 0 ? fd : OpenDataDescriptor(path, flags, errno);
}

}  // extern "C"
