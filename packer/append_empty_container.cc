// Build step: gives the freshly linked launcher its empty container, so that
// an unpacked launcher ends with "No rexx code" instead of a read failure.

#include <unistd.h>
#include <cstdio>
#include <vector>

#include "payload/payload.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LAUNCHER\n", argv[0]);
    return 2;
  }
  FILE* file = fopen(argv[1], "r+b");
  if (file == nullptr) {
    perror(argv[1]);
    return 1;
  }
  // Appended where the ELF image ends, cutting off any container already there.
  uint64_t start = ContainerStart(file);
  std::vector<uint8_t> container;
  AppendEmptyContainer(&container);
  if (start == 0 || fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0 ||
      fwrite(container.data(), 1, container.size(), file) != container.size() ||
      ftruncate(fileno(file), static_cast<off_t>(start + container.size())) != 0 ||
      fclose(file) != 0) {
    fprintf(stderr, "%s: cannot append the empty container\n", argv[1]);
    return 1;
  }
  return 0;
}
