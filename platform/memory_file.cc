// Files whose bytes are in memory: what the served routines and the served
// script are opened as, and the name realpath gives them (platform.h).

#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

FILE* OpenMemoryFile(std::string_view name, std::span<const uint8_t> text, const char* mode) {
  int fd = memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  if (fd < 0)
    return nullptr;
  const uint8_t* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t wrote = write(fd, at, left);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return nullptr;
    }
    at += wrote;
    left -= static_cast<size_t>(wrote);
  }
  FILE* file = lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, mode) : nullptr;
  if (file == nullptr) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

char* ServedRealPath(std::string_view path, char* resolved) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (resolved == nullptr)
    return strndup(path.data(), path.size());
  memcpy(resolved, path.data(), path.size());
  resolved[path.size()] = '\0';
  return resolved;
}
