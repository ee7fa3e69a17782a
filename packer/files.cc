// The tool's file and process helpers: whole reads and writes that go on
// after an interruption, reading a file whole, what kind of file a name
// leads to, and the tool's own file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "packer/tool.h"

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool ReadAll(int fd, std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* identity, std::string* error, uint64_t* nulAt) {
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
    // At most one byte past the limit: enough to know that it is passed.
    size_t room = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit + 1 - bytes->size()));
    ssize_t got = read(fd, chunk, room);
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
    const void* nul = nulAt == nullptr ? nullptr : memchr(chunk, 0, static_cast<size_t>(got));
    if (nul != nullptr) {
      *nulAt = bytes->size() + static_cast<size_t>(static_cast<const uint8_t*>(nul) - chunk);
      *error = "holds a NUL byte at offset " + std::to_string(*nulAt);
      close(fd);
      return false;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  close(fd);
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFile(const std::string& path, const FileIdentity& identity) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

bool SameFile(const std::string& one, const std::string& other) {
  struct stat status;
  return stat(other.c_str(), &status) == 0 && IsFile(one, {status.st_dev, status.st_ino});
}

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
