// The names under which a self-contained file loads RexxUtil, the one list
// that the launcher's RxFuncAdd and keldoran pack's warning both read.

#include <string>
#include <string_view>
#include <vector>

#include "rexxutil/rexxutil.h"

namespace {

// Where Debian installs the library that regina loads for RexxUtil; regina
// also accepts this path as the module, and names it in its messages.
#if defined(__x86_64__)
#define KD_MULTIARCH "x86_64-linux-gnu"
#elif defined(__aarch64__)
#define KD_MULTIARCH "aarch64-linux-gnu"
#elif defined(__arm__)
#define KD_MULTIARCH "arm-linux-gnueabihf"
#elif defined(__s390x__)
#define KD_MULTIARCH "s390x-linux-gnu"
#elif defined(__powerpc64__)
#define KD_MULTIARCH "powerpc64le-linux-gnu"
#elif defined(__i386__)
#define KD_MULTIARCH "i386-linux-gnu"
#else
#define KD_MULTIARCH "linux-gnu"
#endif

constexpr char LIBRARY_FILE[] = "libregutil.so";

// The path with "//", "." and ".." taken out, as the file system would read
// it had every folder existed.
std::string LexicalPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string joined;
  for (std::string_view part : parts)
    joined.append("/").append(part);
  return joined;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y))
      return false;
  }
  return true;
}

}  // namespace

const char REXXUTIL_LIBRARY_PATH[] = "/usr/lib/" KD_MULTIARCH "/regina-rexx/3.6/libregutil.so";

// RexxUtil in any case, regutil as written, and the library's own path: an
// absolute path that names the library file itself (a trailing "/" makes
// it a folder, which the loader refuses).
bool IsRexxUtilModule(std::string_view module) {
  if (EqualIgnoringCase(module, "REXXUTIL") || module == "regutil")
    return true;
  return module.starts_with('/') && module.ends_with(std::string("/") + LIBRARY_FILE) &&
         LexicalPath(module) == REXXUTIL_LIBRARY_PATH;
}
