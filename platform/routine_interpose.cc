// The shared launcher's side of the served routines (platform.h): the
// executable defines these functions, so that the installed Regina's calls
// of them bind here; the real ones are the next definitions in the lookup
// order. getenv reads the environment itself: it is called before anything
// may ask the dynamic linker.

#include <dlfcn.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

using OpenFunction = FILE* (*)(const char*, const char*);
using RealPathFunction = char* (*)(const char*, char*);

template <typename Function>
static Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

static FILE* Open(const char* path, const char* mode, OpenFunction* real, const char* name) {
  bool served = false;
  FILE* file = OpenRoutineFile(path, mode, &served);
  if (served)
    return file;
  if (*real == nullptr)
    *real = Next<OpenFunction>(name);
  file = (*real)(path, mode);
  return file != nullptr ? file : OpenDataStream(path, mode, errno);
}

extern "C" {

FILE* fopen(const char* path, const char* mode) {
  static OpenFunction real = nullptr;
  return Open(path, mode, &real, "fopen");
}

FILE* fopen64(const char* path, const char* mode) {
  static OpenFunction real = nullptr;
  return Open(path, mode, &real, "fopen64");
}

char* realpath(const char* path, char* resolved) noexcept {
  bool served = false;
  char* result = RoutineRealPath(path, resolved, &served);
  if (served)
    return result;
  static RealPathFunction real = Next<RealPathFunction>("realpath");
  result = real(path, resolved);
  return result != nullptr ? result : DataRealPath(path, resolved, errno);
}

char* getenv(const char* name) noexcept {
  char* value = nullptr;
  size_t length = strlen(name);
  for (char** entry = environ; length > 0 && entry != nullptr && *entry != nullptr; ++entry) {
    if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
      value = *entry + length + 1;
      break;
    }
  }
  return const_cast<char*>(RoutineEnvironmentValue(name, value));
}

}  // extern "C"
