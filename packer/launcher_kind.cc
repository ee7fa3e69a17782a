// Which launcher an executable was made from, told from its ELF image: the
// shared launcher asks for a program interpreter (PT_INTERP) to load the
// installed libraries; the self-contained one, a static PIE, has none.

#include <elf.h>
#include <cstring>

#include "packer/tool.h"

static uint64_t GetElf(const uint8_t* p, size_t size, bool bigEndian) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value = bigEndian ? value << 8 | p[i] : value | uint64_t{p[i]} << (8 * i);
  return value;
}

bool HasProgramInterpreter(FILE* file) {
  uint8_t ident[64] = {};
  if (fseeko(file, 0, SEEK_SET) != 0 || fread(ident, 1, sizeof ident, file) < 52 ||
      memcmp(ident, ELFMAG, SELFMAG) != 0)
    return false;
  bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
  bool wide = ident[EI_CLASS] == ELFCLASS64;
  uint64_t phoff = wide ? GetElf(ident + 0x20, 8, bigEndian) : GetElf(ident + 0x1C, 4, bigEndian);
  uint64_t phentsize = GetElf(ident + (wide ? 0x36 : 0x2A), 2, bigEndian);
  uint64_t phnum = GetElf(ident + (wide ? 0x38 : 0x2C), 2, bigEndian);
  if (phentsize < 4 || phoff > INT64_MAX - phnum * phentsize)
    return false;
  for (uint64_t i = 0; i < phnum; ++i) {
    uint8_t type[4];  // p_type leads an entry in both classes
    if (fseeko(file, static_cast<off_t>(phoff + i * phentsize), SEEK_SET) != 0 ||
        fread(type, 1, sizeof type, file) != sizeof type)
      return false;
    if (GetElf(type, 4, bigEndian) == PT_INTERP)
      return true;
  }
  return false;
}
