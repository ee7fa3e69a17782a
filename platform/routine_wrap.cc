// The self-contained launcher's side of the served routines (platform.h):
// it is linked with ld --wrap for each of these functions, so that every
// call of them, Regina's included, comes here first.

#include <cstdlib>

#include "platform/platform.h"

extern "C" {

FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
char* __real_realpath(const char* path, char* resolved);
char* __real___realpath_chk(const char* path, char* resolved, size_t resolvedLength);
char* __real_getenv(const char* name);

FILE* __wrap_fopen(const char* path, const char* mode) {
  bool served = false;
  FILE* file = OpenRoutineFile(path, mode, &served);
  if (served)
    return file;
  file = __real_fopen(path, mode);
  return file != nullptr ? file : OpenDataStream(path, mode, errno);
}

// What 32-bit Regina calls, built with 64-bit file offsets.
FILE* __wrap_fopen64(const char* path, const char* mode) {
  bool served = false;
  FILE* file = OpenRoutineFile(path, mode, &served);
  if (served)
    return file;
  file = __real_fopen64(path, mode);
  return file != nullptr ? file : OpenDataStream(path, mode, errno);
}

char* __wrap_realpath(const char* path, char* resolved) {
  bool served = false;
  char* result = RoutineRealPath(path, resolved, &served);
  if (served)
    return result;
  result = __real_realpath(path, resolved);
  return result != nullptr ? result : DataRealPath(path, resolved, errno);
}

// The fortified realpath, which a caller with a buffer of known size calls.
char* __wrap___realpath_chk(const char* path, char* resolved, size_t resolvedLength) {
  bool served = false;
  char* result = RoutineRealPath(path, resolved, &served);
  if (served)
    return result;
  result = __real___realpath_chk(path, resolved, resolvedLength);
  return result != nullptr ? result : DataRealPath(path, resolved, errno);
}

char* __wrap_getenv(const char* name) {
  return const_cast<char*>(RoutineEnvironmentValue(name, __real_getenv(name)));
}

}  // extern "C"
