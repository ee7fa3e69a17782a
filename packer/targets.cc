// Launchers for other architectures: which ones this tool has, where they
// are, and what architecture an ELF file is built for. A build folder keeps
// them in targets/NAME next to the tool; an installed tree in NAME below the
// launcher's own libexec folder.

#include <dirent.h>
#include <elf.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstddef>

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

bool ElfArchitecture(std::span<const uint8_t> file, ElfKind* kind) {
  if (file.size() < sizeof(Elf32_Ehdr) || !std::equal(ELFMAG, ELFMAG + SELFMAG, file.begin()))
    return false;
  kind->wide = file[EI_CLASS] == ELFCLASS64;
  kind->bigEndian = file[EI_DATA] == ELFDATA2MSB;
  // The header's fields are in the file's own byte order.
  auto read = [&](size_t at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
      value = value << 8 | file[at + (kind->bigEndian ? i : size - 1 - i)];
    return value;
  };
  // e_machine lies at the same place in both classes; e_flags does not.
  uint32_t machine = read(offsetof(Elf32_Ehdr, e_machine), 2);
  size_t flags = kind->wide ? offsetof(Elf64_Ehdr, e_flags) : offsetof(Elf32_Ehdr, e_flags);
  switch (machine) {
    case EM_X86_64:
      kind->name = "x86-64";
      break;
    case EM_386:
      kind->name = "i686";
      break;
    case EM_AARCH64:
      kind->name = "aarch64";
      break;
    case EM_ARM:
      kind->name = read(flags, 4) & EF_ARM_ABI_FLOAT_HARD ? "armhf" : "arm";
      break;
    case EM_S390:
      kind->name = kind->wide ? "s390x" : "s390";
      break;
    case EM_PPC64:
      kind->name = kind->bigEndian ? "ppc64" : "ppc64el";
      break;
    default:
      kind->name = "machine " + std::to_string(machine);
      break;
  }
  return true;
}

std::string DescribeElf(const ElfKind& kind) {
  return kind.name + " (ELF " + (kind.wide ? "64" : "32") + "-bit " +
         (kind.bigEndian ? "big" : "little") + "-endian)";
}
