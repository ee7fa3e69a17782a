// The ELF image around the container, read and written through the <elf.h>
// types in the file's own class and byte order. Every position comes from
// the file and may lie anywhere up to 2^64: sums saturate, and each read is
// checked against what is there.

#include "payload/elf.h"

#include <elf.h>
#include <algorithm>
#include <bit>
#include <cstring>

// Locates a container in or after an ELF image and lays a new note down. The queries start with
// ReadElfHeader, which fixes the class and byte order that the later decoding depends on, and they
// fetch bytes through ReadElfAt, from memory or a file alike. FindContainerNote follows the
// section header table to the note and records where its section header lies; SetNoteSection uses
// that record to repoint the header, for example at the offset that AppendContainerNote returns.
// No state is kept between calls except the position of an open FILE, which each read sets anew.
static bool ReadFileAt(void* context, uint64_t at, void* bytes, size_t size) {
  FILE* file = static_cast<FILE*>(context);
  return at <= INT64_MAX && fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
         fread(bytes, 1, size, file) == size;
}

// readAt stays null, which is how ReadElfAt knows to copy from the span.
ElfReader ElfReaderOfBytes(std::span<const uint8_t> bytes) {
  ElfReader reader;
  reader.bytes = bytes;
  reader.size = bytes.size();
  return reader;
}

// If seeking or telling fails, the size becomes 0, so ReadElfHeader refuses the file before it
// reads anything.
ElfReader ElfReaderOfFile(FILE* file) {
  off_t end = -1;
  if (fseeko(file, 0, SEEK_END) == 0)
    end = ftello(file);
  ElfReader reader;
  reader.readAt = ReadFileAt;
  reader.context = file;
  reader.size = end < 0 ? 0 : static_cast<uint64_t>(end);
  return reader;
}

bool ReadElfAt(const ElfReader& reader, uint64_t at, void* bytes, size_t size) {
  if (reader.readAt != nullptr)
    return reader.readAt(reader.context, at, bytes, size);
  // Testing at first keeps the subtraction from wrapping; at + size could overflow for a position
  // near 2^64.
  if (at > reader.bytes.size() || size > reader.bytes.size() - at)
    return false;
  memcpy(bytes, reader.bytes.data() + at, size);
  return true;
}

// A field as the file stores it, turned into this machine's order.
template <typename T>
static T InOrder(T value, bool bigEndian) {
  // Equal orders need no work. Otherwise the bytes are reversed across the width of T, so T must
  // be the field's own type: the machine number 22, stored big-endian as 00 16, loads as 0x1600 on
  // a little-endian machine and becomes 0x0016. The swap is its own inverse and so serves reading
  // and writing.
  if (bigEndian == (std::endian::native == std::endian::big))
    return value;
  uint8_t bytes[sizeof(T)];
  memcpy(bytes, &value, sizeof bytes);
  for (size_t i = 0; i < sizeof bytes / 2; ++i)
    std::swap(bytes[i], bytes[sizeof bytes - 1 - i]);
  memcpy(&value, bytes, sizeof bytes);
  return value;
}

static uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Whether size bytes at offset at lie inside the first limit bytes.
static bool Within(uint64_t at, uint64_t size, uint64_t limit) {
  return at <= limit && size <= limit - at;
}

// h->bigEndian must be set before the call. The field names are the same in both classes, so the
// Ehdr type alone selects the offsets and widths.
template <typename Ehdr>
static void DecodeHeader(const uint8_t* raw, ElfHeader* h) {
  Ehdr e;
  memcpy(&e, raw, sizeof e);
  bool big = h->bigEndian;
  h->machine = InOrder(e.e_machine, big);
  h->flags = InOrder(e.e_flags, big);
  h->phoff = InOrder(e.e_phoff, big);
  h->shoff = InOrder(e.e_shoff, big);
  h->phentsize = InOrder(e.e_phentsize, big);
  h->phnum = InOrder(e.e_phnum, big);
  h->shentsize = InOrder(e.e_shentsize, big);
  h->shnum = InOrder(e.e_shnum, big);
  h->shstrndx = InOrder(e.e_shstrndx, big);
}

bool ReadElfHeader(const ElfReader& reader, ElfHeader* header) {
  *header = ElfHeader{};
  uint8_t raw[sizeof(Elf64_Ehdr)] = {};
  // At most 64 bytes are asked for, and fewer from a shorter file, because ReadElfAt fails rather
  // than return part of a request. A 32-bit file of 52 bytes is thus accepted.
  if (reader.size < sizeof(Elf32_Ehdr) ||
      !ReadElfAt(reader, 0, raw, reader.size < sizeof raw ? reader.size : sizeof raw) ||
      memcmp(raw, ELFMAG, SELFMAG) != 0)
    return false;
  header->elfClass = raw[EI_CLASS];
  header->wide = raw[EI_CLASS] == ELFCLASS64;
  header->bigEndian = raw[EI_DATA] == ELFDATA2MSB;
  if (header->wide)
    DecodeHeader<Elf64_Ehdr>(raw, header);
  else
    DecodeHeader<Elf32_Ehdr>(raw, header);
  return true;
}

// A program header's type, offset and size in the file.
struct Segment {
  uint32_t type = 0;
  uint64_t offset = 0, fileSize = 0;
};

template <typename Phdr>
static bool ReadSegment(const ElfReader& reader, uint64_t at, bool big, Segment* s) {
  Phdr p;
  if (!ReadElfAt(reader, at, &p, sizeof p))
    return false;
  s->type = InOrder(p.p_type, big);
  s->offset = InOrder(p.p_offset, big);
  s->fileSize = InOrder(p.p_filesz, big);
  return true;
}

uint64_t ElfImageEnd(const ElfReader& reader) {
  ElfHeader h;
  if (!ReadElfHeader(reader, &h))
    return 0;
  // With 29 entries of 64 bytes at 12288 the end is 12288 + 1856 = 14144. Widening one factor
  // matters: two uint16_t values multiply as int, which 65535 * 65535 overflows.
  if (h.shoff != 0)
    return SaturatingAdd(h.shoff, uint64_t{h.shentsize} * h.shnum);

  size_t entrySize = h.wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  uint64_t end = 0;
  // Entries smaller than the class's layout are not walked at all, and an unreadable entry stops
  // the walk, leaving the furthest end found so far.
  for (uint64_t i = 0; i < h.phnum && h.phentsize >= entrySize; ++i) {
    Segment s;
    uint64_t at = SaturatingAdd(h.phoff, i * h.phentsize);
    bool read = h.wide ? ReadSegment<Elf64_Phdr>(reader, at, h.bigEndian, &s)
                       : ReadSegment<Elf32_Phdr>(reader, at, h.bigEndian, &s);
    if (!read)
      break;
    end = std::max(end, SaturatingAdd(s.offset, s.fileSize));
  }
  return end;
}

bool HasProgramInterpreter(const ElfReader& reader) {
  ElfHeader h;
  if (!ReadElfHeader(reader, &h))
    return false;
  uint64_t tableSize = uint64_t{h.phnum} * h.phentsize;
  // Only the leading type word is read, so an entry needs just four bytes here. The second test
  // keeps every position computed in the loop from overflowing.
  if (h.phentsize < sizeof(Elf32_Word) || h.phoff > INT64_MAX - tableSize)
    return false;
  for (uint64_t i = 0; i < h.phnum; ++i) {
    Elf32_Word type;  // p_type leads an entry in both classes
    if (!ReadElfAt(reader, h.phoff + i * h.phentsize, &type, sizeof type))
      return false;
    if (InOrder(type, h.bigEndian) == PT_INTERP)
      return true;
  }
  return false;
}

// A section header's name, type, offset and size.
struct Section {
  uint64_t name = 0, type = 0, offset = 0, size = 0;
};

template <typename Shdr>
static bool ReadSection(const ElfReader& reader, uint64_t at, bool big, Section* s) {
  Shdr e;
  if (!ReadElfAt(reader, at, &e, sizeof e))
    return false;
  s->name = InOrder(e.sh_name, big);
  s->type = InOrder(e.sh_type, big);
  s->offset = InOrder(e.sh_offset, big);
  s->size = InOrder(e.sh_size, big);
  return true;
}

bool FindContainerNote(const ElfReader& reader, ContainerNote* note) {
  *note = ContainerNote{};
  ElfHeader h;
  if (!ReadElfHeader(reader, &h) || (h.elfClass != ELFCLASS32 && h.elfClass != ELFCLASS64))
    return false;
  uint64_t fileSize = reader.size;
  size_t entrySize = h.wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // SHN_XINDEX (an index kept elsewhere) fails the index check too.
  if (h.shoff == 0 || h.shentsize < entrySize || h.shstrndx >= h.shnum ||
      !Within(h.shoff, uint64_t{h.shnum} * h.shentsize, fileSize))
    return false;

  // The table was found to lie inside the file, so for an index below shnum this sum cannot wrap.
  auto SectionAt = [&](uint64_t index, Section* s) {
    uint64_t at = h.shoff + index * h.shentsize;
    return h.wide ? ReadSection<Elf64_Shdr>(reader, at, h.bigEndian, s)
                  : ReadSection<Elf32_Shdr>(reader, at, h.bigEndian, s);
  };
  Section names;
  if (!SectionAt(h.shstrndx, &names) || names.type != SHT_STRTAB ||
      !Within(names.offset, names.size, fileSize))
    return false;

  // The first section that passes every test wins. A section that fails one is skipped, but an
  // unreadable section header ends the search.
  for (uint64_t i = 0; i < h.shnum; ++i) {
    Section s;
    char name[sizeof NOTE_SECTION];
    if (!SectionAt(i, &s))
      return false;
    // sizeof name counts the terminating zero, so the comparison accepts the exact name and not a
    // longer one that begins with it. The range check is against the string table, not just the
    // file.
    if (s.type != SHT_NOTE || !Within(s.name, sizeof name, names.size) ||
        !ReadElfAt(reader, names.offset + s.name, name, sizeof name) ||
        memcmp(name, NOTE_SECTION, sizeof name) != 0)
      continue;
    // The note's header and owner must be in the file and in the section,
    // the descriptor in the section; the file may end inside it.
    struct {
      // The three note words are 32 bits wide in both classes, so one layout serves both.
      Elf32_Nhdr header;
      char owner[NOTE_DESC_OFFSET - NOTE_HEADER_SIZE];
    } head;
    static_assert(sizeof head == NOTE_DESC_OFFSET && sizeof(Elf32_Nhdr) == NOTE_HEADER_SIZE);
    if (s.size < NOTE_DESC_OFFSET || !Within(s.offset, NOTE_DESC_OFFSET, fileSize) ||
        !ReadElfAt(reader, s.offset, &head, sizeof head))
      continue;
    // The size is compared below with what the section has left after 24 bytes: a section of 1024
    // bytes admits a descriptor of up to 1000. The earlier s.size check keeps that subtraction
    // from wrapping.
    uint64_t descSize = InOrder(head.header.n_descsz, h.bigEndian);
    if (InOrder(head.header.n_namesz, h.bigEndian) != sizeof NOTE_OWNER ||
        InOrder(head.header.n_type, h.bigEndian) != NOTE_TYPE ||
        memcmp(head.owner, NOTE_OWNER, sizeof NOTE_OWNER) != 0 ||
        descSize > s.size - NOTE_DESC_OFFSET)
      continue;
    note->sectionHeaderAt = h.shoff + i * h.shentsize;
    note->noteAt = s.offset;
    note->descAt = s.offset + NOTE_DESC_OFFSET;
    note->descSize = static_cast<uint32_t>(descSize);
    // shoff is not zero here, so this equals what ElfImageEnd returns for the same file.
    note->imageEnd = SaturatingAdd(h.shoff, uint64_t{h.shentsize} * h.shnum);
    note->wide = h.wide;
    note->bigEndian = h.bigEndian;
    return true;
  }
  return false;
}

// On failure kind is left untouched. The machine number alone does not settle the name: ARM also
// needs the float flag, S390 the class and PPC64 the byte order.
bool ElfArchitecture(const ElfReader& reader, ElfKind* kind) {
  ElfHeader h;
  if (!ReadElfHeader(reader, &h))
    return false;
  kind->wide = h.wide;
  kind->bigEndian = h.bigEndian;
  switch (h.machine) {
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
      kind->name = h.flags & EF_ARM_ABI_FLOAT_HARD ? "armhf" : "arm";
      break;
    case EM_S390:
      kind->name = h.wide ? "s390x" : "s390";
      break;
    case EM_PPC64:
      kind->name = h.bigEndian ? "ppc64" : "ppc64el";
      break;
    default:
      kind->name = "machine " + std::to_string(h.machine);
      break;
  }
  return true;
}

std::string DescribeElf(const ElfKind& kind) {
  return kind.name + " (ELF " + (kind.wide ? "64" : "32") + "-bit " +
         (kind.bigEndian ? "big" : "little") + "-endian)";
}

// Rounds up with zero bytes: 13 becomes 16, while 12 stays 12.
static void AlignTo4(std::vector<uint8_t>* out) {
  out->resize((out->size() + 3) & ~size_t{3}, 0);
}

// out must hold the file from its first byte, since the offset returned is an index into it, taken
// after the padding. container must not view out's storage, which may move as it grows. With 1001
// bytes in out and a 10-byte container, the note starts at 1004, the descriptor at 1028, and
// padding ends at 1040; n_descsz stays 10.
uint64_t AppendContainerNote(std::span<const uint8_t> container, bool bigEndian,
                             std::vector<uint8_t>* out) {
  AlignTo4(out);
  uint64_t noteAt = out->size();
  Elf32_Nhdr header;
  // The explicit type matters: sizeof gives a size_t, and swapping that would reverse the wrong
  // number of bytes.
  header.n_namesz = InOrder<Elf32_Word>(sizeof NOTE_OWNER, bigEndian);
  header.n_descsz = InOrder(static_cast<Elf32_Word>(container.size()), bigEndian);
  header.n_type = InOrder<Elf32_Word>(NOTE_TYPE, bigEndian);
  uint8_t head[NOTE_DESC_OFFSET] = {};
  memcpy(head, &header, sizeof header);
  memcpy(head + NOTE_HEADER_SIZE, NOTE_OWNER, sizeof NOTE_OWNER);
  out->insert(out->end(), head, head + sizeof head);
  out->insert(out->end(), container.begin(), container.end());
  AlignTo4(out);
  return noteAt;
}

// Value narrows the number to the field's width before InOrder swaps it. Copying the header out
// and back avoids an unaligned access and keeps the other fields' bytes as they were.
template <typename Shdr, typename Value>
static void PutSection(uint8_t* at, uint64_t offset, uint64_t size, bool big) {
  Shdr s;
  memcpy(&s, at, sizeof s);
  s.sh_offset = InOrder(static_cast<Value>(offset), big);
  s.sh_size = InOrder(static_cast<Value>(size), big);
  memcpy(at, &s, sizeof s);
}

bool SetNoteSection(const ContainerNote& note, uint64_t offset, uint64_t size,
                    std::span<uint8_t> file) {
  size_t entrySize = note.wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // Both checks come before the write, so a false return leaves file unchanged. Without the
  // second, narrowing would drop the high bits of a 32-bit file's values.
  if (!Within(note.sectionHeaderAt, entrySize, file.size()) ||
      (!note.wide && (offset > UINT32_MAX || size > UINT32_MAX)))
    return false;
  uint8_t* at = file.data() + note.sectionHeaderAt;
  if (note.wide)
    PutSection<Elf64_Shdr, Elf64_Off>(at, offset, size, note.bigEndian);
  else
    PutSection<Elf32_Shdr, Elf32_Off>(at, offset, size, note.bigEndian);
  return true;
}
