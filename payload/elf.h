// Reading and writing the ELF image around the container: where the image
// ends, the .keldoran note that carries the container, what the image is
// built for, and the writing of a new note and its section header. Every
// ELF field is read and written in the file's own class (ELFCLASS32 or
// ELFCLASS64) and byte order (EI_DATA; big-endian for s390x), through the
// <elf.h> types; the container inside the note is little-endian everywhere
// (payload.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

// Where the ELF bytes come from: the whole file in memory, or a read-at
// callback, which copies size bytes from file offset at and is false unless
// all of them are there. size is the file's length.
struct ElfReader {
  std::span<const uint8_t> bytes;
  bool (*readAt)(void* context, uint64_t at, void* bytes, size_t size) = nullptr;
  void* context = nullptr;
  uint64_t size = 0;
};

// A reader over bytes in memory, which must outlive it.
ElfReader ElfReaderOfBytes(std::span<const uint8_t> bytes);

// A reader over an open file, seeking as it reads; its size is taken now.
ElfReader ElfReaderOfFile(FILE* file);

// Copies size bytes at file offset at; false unless all of them are there.
bool ReadElfAt(const ElfReader& reader, uint64_t at, void* bytes, size_t size);

// The ELF header, its fields in this machine's order. A class other than
// ELFCLASS64 is read with the 32-bit layout.
struct ElfHeader {
  uint8_t elfClass = 0;  // EI_CLASS as the file says it
  bool wide = false;     // ELFCLASS64
  bool bigEndian = false;
  uint16_t machine = 0;
  uint32_t flags = 0;
  uint64_t phoff = 0, shoff = 0;
  uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0;
};

// False when the file does not begin with ELF's magic and at least a
// 32-bit header's 52 bytes; a shorter 64-bit header reads as zeros beyond.
bool ReadElfHeader(const ElfReader& reader, ElfHeader* header);

// Where the container begins when it is appended: the end of the ELF image,
// from its header (the end of the section header table, which linkers put
// last, or, for a file without one, the end of the furthest segment); 0 for
// a file that is not ELF.
uint64_t ElfImageEnd(const ElfReader& reader);

// The section that strip tools keep and move: a non-allocated SHT_NOTE
// section named NOTE_SECTION holding one note, owner NOTE_OWNER, type
// NOTE_TYPE, whose descriptor is the container. The note's three header
// words, like every ELF field, are in the image's own byte order.
constexpr char NOTE_SECTION[] = ".keldoran";
constexpr char NOTE_OWNER[] = "Keldoran";
constexpr uint32_t NOTE_TYPE = 1;
constexpr uint32_t NOTE_HEADER_SIZE = 12;  // namesz, descsz, type
constexpr uint32_t NOTE_DESC_OFFSET = 24;  // the header, then the owner padded to 4 bytes

// A .keldoran note that an ELF file's section header table leads to.
struct ContainerNote {
  uint64_t sectionHeaderAt = 0;  // file offsets: the section's header,
  uint64_t noteAt = 0;           // its note,
  uint64_t descAt = 0;           // and the note's descriptor
  uint32_t descSize = 0;
  uint64_t imageEnd = 0;  // ElfImageEnd's end of the image
  bool wide = false;      // ELFCLASS64
  bool bigEndian = false;
};

// Looks the note up by name and type. Every table position, index, name
// and size is checked against the file's size and against each other
// before it is used; false for anything that does not hold. The descriptor
// itself may run past the end of a cut file: the walk's reads say so.
bool FindContainerNote(const ElfReader& reader, ContainerNote* note);

// Whether the image asks for a program interpreter (PT_INTERP), as the
// shared launcher does and the self-contained one, a static PIE, does not.
bool HasProgramInterpreter(const ElfReader& reader);

// What an ELF file is built for, from its header.
struct ElfKind {
  std::string name;   // "x86-64", "aarch64", "armhf", "s390x", "ppc64el", "i686", ...
  bool wide = false;  // 64-bit
  bool bigEndian = false;
};

// False when the bytes do not begin with an ELF header.
bool ElfArchitecture(const ElfReader& reader, ElfKind* kind);

// "s390x (ELF 64-bit big-endian)".
std::string DescribeElf(const ElfKind& kind);

// Appends a note of the .keldoran kind whose descriptor is the container,
// 4-aligned before and after, its header words in the given byte order.
// Returns the note's file offset.
uint64_t AppendContainerNote(std::span<const uint8_t> container, bool bigEndian,
                             std::vector<uint8_t>* out);

// Points the section header of note (which lies in file) at a section of
// size bytes at offset: only sh_offset and sh_size change. False when the
// header is not inside file, or a 32-bit file cannot hold the values.
bool SetNoteSection(const ContainerNote& note, uint64_t offset, uint64_t size,
                    std::span<uint8_t> file);
