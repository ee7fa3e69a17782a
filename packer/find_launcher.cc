// Where the launcher is when --launcher does not say: next to the tool in a
// build folder, in libexec/keldoran of an installed tree. The build gives
// KELDORAN_LAUNCHER_FROM_TOOL, the launcher's installed folder relative to the
// tool's ("../libexec/keldoran" by default).

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "packer/tool.h"

bool ToolPath(std::string* path, std::string* error) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) {
      *error = std::string("cannot find the tool's own file: ") + strerror(errno);
      return false;
    }
    if (static_cast<size_t>(got) < buffer.size()) {
      path->assign(buffer.data(), static_cast<size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try a larger one
  }
}

static bool IsRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool FindLauncher(const std::string& toolPath, std::string* launcherPath, std::string* error) {
  size_t slash = toolPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : toolPath.substr(0, slash);
  std::string beside = folder + "/" + LAUNCHER_NAME;
  std::string installed = folder + "/" KELDORAN_LAUNCHER_FROM_TOOL "/" + LAUNCHER_NAME;
  for (const std::string& candidate : {beside, installed}) {
    if (IsRegularFile(candidate)) {
      *launcherPath = candidate;
      return true;
    }
  }
  *error = "cannot find " + std::string(LAUNCHER_NAME) + " (looked for " + beside + " and " +
           installed + "); name one with --launcher";
  return false;
}
