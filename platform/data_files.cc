// The script's data files, read where the script looks for them
// (platform.h): what the disk has is read from the disk, and the package
// fills the gaps. Every function here is called by the launcher's wrappers
// of the C library only after the real call has failed for want of a file.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/platform.h"

namespace {

struct ServedData {
  std::string exeFolder;  // the packed file's own folder, without a "/" at its end
  int packedFd = -1;      // the packed file, open for reading; closed on exec
  struct stat packedStatus;
  std::vector<DataFile> files;
  std::vector<int> opened;  // for each file its decoded copy, -1 until it is opened
  DataDamageHandler damaged;
};

// Set once, before the script starts; null while nothing is served, so that
// the wrappers' fallback costs a test.
ServedData* served = nullptr;

// The path with "./" parts and doubled "/" taken out; empty for a path that
// climbs with "..", or that ends in "/" (a folder), which never names a
// packed file.
std::string Plain(std::string_view path) {
  std::string plain;
  if (!path.empty() && path.back() == '/')
    return plain;
  for (size_t from = 0; from <= path.size();) {
    size_t slash = std::min(path.find('/', from), path.size());
    std::string_view part = path.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..")
      return "";
    if (!plain.empty())
      plain += '/';
    plain.append(part);
  }
  return plain;
}

// The data file that path names, or -1: a relative name as it is, or a path
// in the packed file's own folder or in the current folder.
int Find(const char* path, std::string* absolute) {
  if (served == nullptr || path == nullptr || *path == '\0')
    return -1;
  std::string_view wanted(path);
  std::string name;
  if (wanted.front() != '/') {
    name = Plain(wanted);
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr)
      return -1;
    *absolute = here;
  } else {
    char here[PATH_MAX];
    std::string cwd = getcwd(here, sizeof here) != nullptr ? here : "";
    for (const std::string& folder : {served->exeFolder, cwd}) {
      if (folder.empty() || wanted.size() <= folder.size() + 1 ||
          wanted.compare(0, folder.size(), folder) != 0 || wanted[folder.size()] != '/')
        continue;
      name = Plain(wanted.substr(folder.size() + 1));
      *absolute = folder;
      break;
    }
  }
  if (name.empty())
    return -1;
  for (size_t i = 0; i < served->files.size(); ++i) {
    if (served->files[i].name == name) {
      *absolute += (absolute->size() == 1 ? "" : "/") + name;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Whether the disk's answer leaves a gap for the package to fill: no such
// file there.
bool NoFileOnDisk(int diskErrno) {
  return diskErrno == ENOENT || diskErrno == ENOTDIR;
}

// The file's decoded copy, made when it is first opened: a sealed memory
// file with the packed file's times, so that fstat of a stream answers as
// stat of its name does.
int DecodedCopy(int index) {
  int& fd = served->opened[static_cast<size_t>(index)];
  if (fd >= 0)
    return fd;
  const DataFile& data = served->files[static_cast<size_t>(index)];
  int copy = memfd_create("keldoran-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0)
    return -1;
  const struct stat& packed = served->packedStatus;
  struct timespec times[2] = {packed.st_atim, packed.st_mtim};
  bool decoded = ReadDataFile(served->packedFd, data, copy);
  // EIO: the body is not what its entry says (or the disk failed to give
  // it), which no retry mends.
  if (!decoded && errno == EIO)
    served->damaged();
  if (!decoded || fchmod(copy, packed.st_mode & 0444) != 0 || futimens(copy, times) != 0 ||
      fcntl(copy, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
    int saved = errno;
    close(copy);
    errno = saved;
    return -1;
  }
  fd = copy;
  return fd;
}

// A descriptor of its own (its own position) on the file's decoded copy.
int OpenCopy(int index) {
  int copy = DecodedCopy(index);
  if (copy < 0)
    return -1;
  std::string self = "/proc/self/fd/" + std::to_string(copy);
  return openat(AT_FDCWD, self.c_str(), O_RDONLY | O_CLOEXEC);
}

template <typename Status>
bool FillStatus(const char* path, int diskErrno, Status* status) {
  std::string absolute;
  int index = NoFileOnDisk(diskErrno) ? Find(path, &absolute) : -1;
  if (index < 0)
    return false;
  const struct stat& packed = served->packedStatus;
  uint64_t length = served->files[static_cast<size_t>(index)].length;
  memset(status, 0, sizeof *status);
  status->st_dev = packed.st_dev;
  status->st_ino = packed.st_ino;
  status->st_mode = S_IFREG | (packed.st_mode & 0444);
  status->st_nlink = 1;
  status->st_uid = packed.st_uid;
  status->st_gid = packed.st_gid;
  status->st_size = static_cast<decltype(status->st_size)>(length);
  status->st_blksize = packed.st_blksize;
  status->st_blocks = static_cast<decltype(status->st_blocks)>((length + 511) / 512);
  status->st_atim = packed.st_atim;
  status->st_mtim = packed.st_mtim;
  status->st_ctim = packed.st_ctim;
  return true;
}

}  // namespace

std::string PackedFolder(const char* exePath) {
  const char* slash = strrchr(exePath, '/');
  if (slash == nullptr)
    return ".";
  return slash == exePath ? "/" : std::string(exePath, static_cast<size_t>(slash - exePath));
}

bool ServeDataFiles(const std::string& exeFolder, int packedFd, std::span<const DataFile> files,
                    DataDamageHandler damaged) {
  if (files.empty())
    return true;
  auto* data = new ServedData;
  data->damaged = damaged;
  data->exeFolder = exeFolder;
  data->packedFd = packedFd;
  if (fstat(packedFd, &data->packedStatus) != 0) {
    delete data;
    return false;
  }
  data->files.assign(files.begin(), files.end());
  data->opened.assign(files.size(), -1);
  served = data;
  return true;
}

FILE* OpenDataStream(const char* path, const char* mode, int diskErrno) {
  std::string absolute;
  bool reads = mode != nullptr && mode[0] == 'r' && strchr(mode, '+') == nullptr;
  int index = reads && NoFileOnDisk(diskErrno) ? Find(path, &absolute) : -1;
  if (index < 0) {
    errno = diskErrno;
    return nullptr;
  }
  int fd = OpenCopy(index);
  FILE* file = fd >= 0 ? fdopen(fd, mode) : nullptr;
  if (file == nullptr && fd >= 0) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

int OpenDataDescriptor(const char* path, int flags, int diskErrno) {
  std::string absolute;
  bool reads = (flags & O_ACCMODE) == O_RDONLY && (flags & (O_CREAT | O_TRUNC)) == 0;
  int index = reads && NoFileOnDisk(diskErrno) ? Find(path, &absolute) : -1;
  if (index < 0) {
    errno = diskErrno;
    return -1;
  }
  return OpenCopy(index);
}

bool DataFileStatus(const char* path, int diskErrno, struct stat* status) {
  bool found = FillStatus(path, diskErrno, status);
  errno = found ? errno : diskErrno;
  return found;
}

bool DataFileStatus64(const char* path, int diskErrno, struct stat64* status) {
  bool found = FillStatus(path, diskErrno, status);
  errno = found ? errno : diskErrno;
  return found;
}

bool DataFileAccessible(const char* path, int how, int diskErrno) {
  std::string absolute;
  // A packed file can be read, never written or run.
  bool found = (how & (W_OK | X_OK)) == 0 && NoFileOnDisk(diskErrno) && Find(path, &absolute) >= 0;
  errno = found ? errno : diskErrno;
  return found;
}

char* DataRealPath(const char* path, char* resolved, int diskErrno) {
  std::string absolute;
  if (!NoFileOnDisk(diskErrno) || Find(path, &absolute) < 0) {
    errno = diskErrno;
    return nullptr;
  }
  return ServedRealPath(absolute, resolved);
}
