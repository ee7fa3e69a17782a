/*
 * Builds a minimal ELF image in memory, front to back: header, section names, note, section header
 * table. Multi-byte fields go through PutAt, which picks the byte order and grows the buffer when
 * a field lies past its end. The offset of a part is the buffer's size when that part begins, so
 * the order of the steps fixes the layout, and the header's fields are filled in once the table's
 * place is known.
 */
#include "tests/support/note_elf.h"

#include <elf.h>
#include <algorithm>

#include "payload/writer.h"

namespace {

// The value 0x0102 in two bytes comes out as 02 01, or as 01 02 when bigEndian is set.
void PutAt(std::vector<uint8_t>* out, size_t at, uint64_t value, size_t size, bool bigEndian) {
  if (out->size() < at + size)
    out->resize(at + size, 0);
  for (size_t i = 0; i < size; ++i)
    (*out)[at + (bigEndian ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> NoteElf(bool wide, bool bigEndian) {
  size_t header = wide ? 64 : 52, entry = wide ? 64 : 40;
  // Made at its full size first: growing a vector of seven bytes here makes
  // GCC 12's optimiser warn of a copy out of bounds that never happens.
  std::vector<uint8_t> elf(header, 0);
  const uint8_t identity[] = {0x7F,
                              'E',
                              'L',
                              'F',
                              static_cast<uint8_t>(wide ? 2 : 1),
                              static_cast<uint8_t>(bigEndian ? 2 : 1),
                              1};
  std::copy(std::begin(identity), std::end(identity), elf.begin());
  auto Put = [&](size_t at, uint64_t value, size_t size) {
    PutAt(&elf, at, value, size, bigEndian);
  };

  const char names[] = "\0.shstrtab\0.keldoran";  // sh_name 1 and 11
  size_t namesAt = elf.size();
  elf.insert(elf.end(), names, names + sizeof names);
  // The note starts on a multiple of four: 64 + 21 bytes make 85, padded to 88; 52 + 21 make 73,
  // padded to 76.
  elf.resize((elf.size() + 3) & ~size_t{3}, 0);

  size_t noteAt = elf.size();
  std::vector<uint8_t> container;
  AppendEmptyContainer(&container);
  Put(noteAt, sizeof NOTE_OWNER, 4);
  Put(noteAt + 4, container.size(), 4);
  Put(noteAt + 8, NOTE_TYPE, 4);
  elf.insert(elf.end(), NOTE_OWNER, NOTE_OWNER + sizeof NOTE_OWNER);
  elf.resize(noteAt + NOTE_DESC_OFFSET, 0);
  elf.insert(elf.end(), container.begin(), container.end());
  // Measured before the padding below, so that the section's size covers the note alone.
  size_t noteSize = elf.size() - noteAt;
  elf.resize((elf.size() + 7) & ~size_t{7}, 0);

  size_t shoff = elf.size();
  Put(wide ? 0x28 : 0x20, shoff, wide ? 8 : 4);  // e_shoff
  Put(wide ? 0x3A : 0x2E, entry, 2);             // e_shentsize
  Put(wide ? 0x3C : 0x30, 3, 2);                 // e_shnum
  Put(wide ? 0x3E : 0x32, 1, 2);                 // e_shstrndx
  // The first of the three entries stays zero as the null section; the loop fills the other two.
  elf.resize(shoff + 3 * entry, 0);
  struct Section {
    uint32_t name, type;
    size_t offset, size;
  };
  const Section sections[] = {{1, SHT_STRTAB, namesAt, sizeof names},
                              {11, SHT_NOTE, noteAt, noteSize}};
  for (size_t i = 0; i < 2; ++i) {
    size_t at = shoff + (i + 1) * entry;
    Put(at, sections[i].name, 4);
    Put(at + 4, sections[i].type, 4);
    Put(at + (wide ? 0x18 : 0x10), sections[i].offset, wide ? 8 : 4);
    Put(at + (wide ? 0x20 : 0x14), sections[i].size, wide ? 8 : 4);
  }
  return elf;
}
