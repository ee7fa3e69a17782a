// Reading what pack reads: the script and the launcher.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packer/tool.h"
#include "payload/payload.h"

bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* identity, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    *error = strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  bytes->clear();
  if (S_ISREG(status.st_mode)) {
    if (static_cast<uint64_t>(status.st_size) > limit) {
      *error = "larger than " + std::to_string(limit) + " bytes";
      close(fd);
      return false;
    }
    bytes->reserve(static_cast<size_t>(status.st_size));
  }
  // Read to the end rather than to st_size: a pipe or a file that grows is
  // read as it is.
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      *error = strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0)
      break;
    if (bytes->size() + static_cast<size_t>(got) > limit) {
      *error = "larger than " + std::to_string(limit) + " bytes";
      close(fd);
      return false;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}

bool ReadLauncherImage(const std::string& path, std::vector<uint8_t>* image, FileIdentity* identity,
                       std::string* error) {
  if (!ReadWholeFile(path, MAX_LAUNCHER_SIZE, image, identity, error))
    return false;

  // Where the ELF image ends comes from the launcher's own reading code, run
  // over the bytes just read so that both see the same file.
  uint64_t start = 0;
  if (!image->empty()) {
    FILE* memory = fmemopen(image->data(), image->size(), "rb");
    if (memory == nullptr) {
      *error = strerror(errno);
      return false;
    }
    start = ContainerStart(memory);
    fclose(memory);
  }
  // A launcher carries a container after its ELF image: the empty one of a
  // fresh build, or the payload of a packed executable, which is replaced.
  if (start == 0 || start + 2 > image->size() || (*image)[start] != 'M' ||
      (*image)[start + 1] != 'Z') {
    *error = "not a keldoran launcher (no ELF image followed by a script container)";
    return false;
  }
  image->resize(static_cast<size_t>(start));
  return true;
}
