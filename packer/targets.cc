// Launchers for other architectures: which ones this tool has and where
// they are. A build folder keeps them in targets/NAME next to the tool; an
// installed tree in NAME below the launcher's own libexec folder.

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>

#include "packer/tool.h"

static std::vector<std::string> TargetFolders(const std::string& toolPath) {
  size_t slash = toolPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : toolPath.substr(0, slash);
  return {folder + "/targets", folder + "/" KELDORAN_LAUNCHER_FROM_TOOL};
}

static bool IsRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> InstalledTargets(const std::string& toolPath) {
  std::vector<std::string> names;
  for (const std::string& folder : TargetFolders(toolPath)) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
      continue;
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name[0] != '.' && IsRegularFile(folder + "/" + name + "/" + LAUNCHER_NAME))
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool FindTargetLauncher(const std::string& toolPath, const std::string& target,
                        std::string* launcherPath) {
  // A name, not a path: nothing outside the target folders is reached.
  if (target.empty() || target[0] == '.' || target.find('/') != std::string::npos)
    return false;
  for (const std::string& folder : TargetFolders(toolPath)) {
    std::string candidate = folder + "/" + target + "/" + LAUNCHER_NAME;
    if (IsRegularFile(candidate)) {
      *launcherPath = candidate;
      return true;
    }
  }
  return false;
}
