// Where the container is: the end of an ELF image, taken from its header
// (the end of the section header table, which linkers put last, or, for a
// file without one, the end of the furthest segment), or the .keldoran note
// that the section header table leads to. The ELF fields are in the image's
// own byte order (big-endian for s390x), unlike the container's.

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

// Reads size bytes at a file offset; false unless all of them are there.
static bool ReadAt(FILE* file, uint64_t at, void* bytes, size_t size) {
  return at <= INT64_MAX && fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
         fread(bytes, 1, size, file) == size;
}

// Whether size bytes at offset at lie inside the first limit bytes.
static bool Within(uint64_t at, uint64_t size, uint64_t limit) {
  return at <= limit && size <= limit - at;
}

struct Section {
  uint64_t name = 0, type = 0, offset = 0, size = 0;
};

bool FindContainerNote(FILE* file, ContainerNote* note) {
  *note = ContainerNote{};
  uint8_t ident[64] = {};
  off_t fileEnd = -1;
  if (fseeko(file, 0, SEEK_END) != 0 || (fileEnd = ftello(file)) < 52)
    return false;
  uint64_t fileSize = static_cast<uint64_t>(fileEnd);
  if (!ReadAt(file, 0, ident, fileSize < sizeof ident ? 52 : sizeof ident) ||
      memcmp(ident, ELFMAG, SELFMAG) != 0 ||
      (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64))
    return false;

  bool wide = ident[EI_CLASS] == ELFCLASS64;
  bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
  auto Read = [bigEndian](const uint8_t* p, size_t size) { return GetElf(p, size, bigEndian); };
  uint64_t shoff = wide ? Read(ident + 0x28, 8) : Read(ident + 0x20, 4);
  int at = wide ? 0x3A : 0x2E;  // e_shentsize, e_shnum, e_shstrndx
  uint64_t shentsize = Read(ident + at, 2), shnum = Read(ident + at + 2, 2);
  uint64_t shstrndx = Read(ident + at + 4, 2);
  size_t entrySize = wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // SHN_XINDEX (an index kept elsewhere) fails the index check too.
  if (shoff == 0 || shentsize < entrySize || shstrndx >= shnum ||
      !Within(shoff, shnum * shentsize, fileSize))
    return false;

  auto ReadSection = [&](uint64_t index, Section* s) {
    uint8_t entry[sizeof(Elf64_Shdr)];
    if (!ReadAt(file, shoff + index * shentsize, entry, entrySize))
      return false;
    s->name = Read(entry + 0, 4);
    s->type = Read(entry + 4, 4);
    s->offset = wide ? Read(entry + 0x18, 8) : Read(entry + 0x10, 4);
    s->size = wide ? Read(entry + 0x20, 8) : Read(entry + 0x14, 4);
    return true;
  };
  Section names;
  if (!ReadSection(shstrndx, &names) || names.type != SHT_STRTAB ||
      !Within(names.offset, names.size, fileSize))
    return false;

  for (uint64_t i = 0; i < shnum; ++i) {
    Section s;
    char name[sizeof NOTE_SECTION];
    if (!ReadSection(i, &s))
      return false;
    if (s.type != SHT_NOTE || !Within(s.name, sizeof name, names.size) ||
        !ReadAt(file, names.offset + s.name, name, sizeof name) ||
        memcmp(name, NOTE_SECTION, sizeof name) != 0)
      continue;
    // The note's header and owner must be in the file and in the section,
    // the descriptor in the section; the file may end inside it.
    uint8_t header[NOTE_DESC_OFFSET];
    if (s.size < NOTE_DESC_OFFSET || !Within(s.offset, NOTE_DESC_OFFSET, fileSize) ||
        !ReadAt(file, s.offset, header, sizeof header))
      continue;
    uint64_t descSize = Read(header + 4, 4);
    if (Read(header, 4) != sizeof NOTE_OWNER || Read(header + 8, 4) != NOTE_TYPE ||
        memcmp(header + NOTE_HEADER_SIZE, NOTE_OWNER, sizeof NOTE_OWNER) != 0 ||
        descSize > s.size - NOTE_DESC_OFFSET)
      continue;
    note->sectionHeaderAt = shoff + i * shentsize;
    note->noteAt = s.offset;
    note->descAt = s.offset + NOTE_DESC_OFFSET;
    note->descSize = static_cast<uint32_t>(descSize);
    note->imageEnd = SaturatingAdd(shoff, shentsize * shnum);
    note->wide = wide;
    note->bigEndian = bigEndian;
    return true;
  }
  return false;
}

uint64_t FindContainer(FILE* file, bool* inNote) {
  *inNote = false;
  // A container appended after the image comes first: files packed before
  // the note existed, and writers that still append.
  uint64_t end = ContainerStart(file);
  uint8_t mark[2];
  if (ReadAt(file, end, mark, sizeof mark) && mark[0] == 'M' && mark[1] == 'Z')
    return end;
  ContainerNote note;
  if (!FindContainerNote(file, &note))
    return end;
  *inNote = true;
  return note.descAt;
}
