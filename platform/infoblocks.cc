// DosGetInfoBlocks for Linux: lays out an OS/2-style environment area from
// what /proc tells about the running process.

#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

// The whole of a /proc file; /proc reports no size, so read until the end.
static int ReadProcFile(const char* path, std::string* content) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      int rc = errno;
      close(fd);
      return rc;
    }
    if (got == 0)
      break;
    content->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return 0;
}

static int ReadExePath(std::string* path) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0 && errno == ENAMETOOLONG) {
      // Started from a folder deeper than the kernel will spell out a path
      // for: the link itself still names the running file.
      path->assign("/proc/self/exe");
      return 0;
    }
    if (got < 0)
      return errno;
    if (static_cast<size_t>(got) < buffer.size()) {
      path->assign(buffer.data(), static_cast<size_t>(got));
      return path->empty() ? ENOENT : 0;
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try a larger one
  }
}

// One argument as it would have been typed: wrapped in double quotes when it
// is empty or holds a blank or a tab, otherwise as it stands.
static void AppendArgument(std::string* tail, std::string_view argument) {
  if (!tail->empty())
    *tail += ' ';
  bool quote = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
  if (quote)
    *tail += '"';
  *tail += argument;
  if (quote)
    *tail += '"';
}

static int BuildArea(PIB* pib) {
  try {
    std::string exePath, cmdline;
    if (int rc = ReadExePath(&exePath))
      return rc;
    if (int rc = ReadProcFile("/proc/self/cmdline", &cmdline))
      return rc;

    // cmdline is the NUL-terminated words of argv: the program name, then
    // the arguments.
    std::string_view words(cmdline);
    if (!words.empty() && words.back() == '\0')
      words.remove_suffix(1);
    size_t nameEnd = words.find('\0');
    std::string_view programName = words.substr(0, nameEnd);
    std::string tail;
    while (nameEnd != std::string_view::npos) {
      words.remove_prefix(nameEnd + 1);
      nameEnd = words.find('\0');
      AppendArgument(&tail, words.substr(0, nameEnd));
    }

    // An empty environment string would end the list early, so it is left out.
    std::string area;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
      if (**entry != '\0')
        area.append(*entry, strlen(*entry) + 1);
    if (area.empty())
      area += '\0';  // no strings: the area still begins with a string, an empty one
    area += '\0';
    area.append(exePath.c_str(), exePath.size() + 1);
    size_t commandOffset = area.size();
    area.append(programName.data(), programName.size());
    area += '\0';
    area.append(tail.c_str(), tail.size() + 1);

    // Lives until the process ends: exePath and argumentTail point into it.
    char* storage = static_cast<char*>(malloc(area.size()));
    if (storage == nullptr)
      return ENOMEM;
    memcpy(storage, area.data(), area.size());
    pib->pib_ulpid = static_cast<uint32_t>(getpid());
    pib->pib_ulppid = static_cast<uint32_t>(getppid());
    pib->pib_pchenv = storage;
    pib->pib_pchcmd = storage + commandOffset;
    return 0;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib) {
  static TIB threadBlock;
  static PIB processBlock;
  static int buildRc = -1;
  if (buildRc == -1)
    buildRc = BuildArea(&processBlock);
  if (buildRc != 0)
    return static_cast<uint32_t>(buildRc);
  if (tib != nullptr)
    *tib = &threadBlock;
  if (pib != nullptr)
    *pib = &processBlock;
  return 0;
}
