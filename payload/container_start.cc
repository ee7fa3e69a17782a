// The end of an ELF image, taken from its header: the end of the section
// header table, which linkers put last, or, for a file without one, the end
// of the furthest segment. The ELF fields are in the image's own byte order
// (big-endian for s390x), unlike the container's.

#include <elf.h>
#include <cstring>

#include "payload/payload.h"

static uint64_t GetElf(const uint8_t* p, size_t size, bool bigEndian) {
  if (!bigEndian)
    return GetLe(p, size);
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value = value << 8 | p[i];
  return value;
}

static uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t ContainerStart(FILE* file) {
  uint8_t ident[64] = {};
  if (fseeko(file, 0, SEEK_SET) != 0 || fread(ident, 1, sizeof ident, file) < 52 ||
      memcmp(ident, ELFMAG, SELFMAG) != 0)
    return 0;

  // Field offsets and widths of the two classes.
  bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
  auto Read = [bigEndian](const uint8_t* p, size_t size) { return GetElf(p, size, bigEndian); };
  bool wide = ident[EI_CLASS] == ELFCLASS64;
  uint64_t shoff = wide ? Read(ident + 0x28, 8) : Read(ident + 0x20, 4);
  int at = wide ? 0x3A : 0x2E;  // e_shentsize, then e_shnum
  uint64_t shentsize = Read(ident + at, 2), shnum = Read(ident + at + 2, 2);
  if (shoff != 0)
    return SaturatingAdd(shoff, shentsize * shnum);

  uint64_t phoff = wide ? Read(ident + 0x20, 8) : Read(ident + 0x1C, 4);
  uint64_t phentsize = Read(ident + (wide ? 0x36 : 0x2A), 2);
  uint64_t phnum = Read(ident + (wide ? 0x38 : 0x2C), 2);
  size_t entrySize = wide ? 56 : 32;
  uint64_t end = 0;
  for (uint64_t i = 0; i < phnum && phentsize >= entrySize; ++i) {
    uint8_t entry[56];
    uint64_t where = SaturatingAdd(phoff, i * phentsize);
    if (where > INT64_MAX || fseeko(file, static_cast<off_t>(where), SEEK_SET) != 0 ||
        fread(entry, 1, entrySize, file) != entrySize)
      break;
    uint64_t offset = wide ? Read(entry + 0x08, 8) : Read(entry + 0x04, 4);
    uint64_t filesz = wide ? Read(entry + 0x20, 8) : Read(entry + 0x10, 4);
    uint64_t segmentEnd = SaturatingAdd(offset, filesz);
    if (segmentEnd > end)
      end = segmentEnd;
  }
  return end;
}
