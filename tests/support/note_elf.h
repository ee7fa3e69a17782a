// A small ELF file of either class and byte order that carries the empty
// container in a .keldoran note, as a launcher built for that machine does:
// the fuzz seeds and the tests of the note lookup pack into it.
#pragma once

#include <cstdint>
#include <vector>

// ELF header, section name table, note, then the section header table
// (null, .shstrtab, .keldoran), so that the image ends with the table.
std::vector<uint8_t> NoteElf(bool wide, bool bigEndian);
