// The .keldoran note: the launcher carries the empty container in it, the
// writer moves only the section's offset and size, and the lookup follows
// the section header table in every ELF class and byte order while a
// damaged table or note leads to the walk's own codes.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "payload/payload.h"
#include "tests/support/note_elf.h"
#include "tests/support/support.h"

namespace {

const char SCRIPT[] = "say 'from the note'\nreturn 6\n";

std::vector<uint8_t> ScriptContainer(uint32_t key = 0x5EED) {
  PayloadHeader header;
  std::vector<uint8_t> body, container;
  EXPECT_TRUE(PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, key, NO_RESULT_STATUS, &header, &body));
  AppendContainer(header, body, &container);
  return container;
}

std::vector<uint8_t> PackedInto(std::span<const uint8_t> launcher) {
  std::vector<uint8_t> packed;
  bool inNote = false;
  EXPECT_TRUE(PackIntoLauncher(launcher, ScriptContainer(), &packed, &inNote));
  EXPECT_TRUE(inNote);
  return packed;
}

std::string ScriptOf(const Payload& payload) {
  return std::string(payload.script.get(), payload.script.get() + payload.scriptLength);
}

TEST(ContainerNote, TheBuiltLauncherCarriesTheEmptyContainerInItsNote) {
  std::vector<uint8_t> launcher = ReadFile(LauncherPath());
  ContainerNote note;
  ASSERT_TRUE(NoteIn(launcher, &note));
  std::vector<uint8_t> empty;
  AppendEmptyContainer(&empty);
  ASSERT_EQ(note.descSize, empty.size());
  EXPECT_EQ(std::vector<uint8_t>(launcher.begin() + note.descAt,
                                 launcher.begin() + note.descAt + note.descSize),
            empty);
  // Inside the image, which ends with the section header table: nothing is
  // appended to the launcher.
  EXPECT_LT(note.descAt + note.descSize, note.imageEnd);
  EXPECT_EQ(note.imageEnd, launcher.size());
  Payload payload = ReadPayloadOf(LauncherPath());
  EXPECT_EQ(payload.failure.code, FATAL_NO_CODE);
  EXPECT_TRUE(payload.inNote);
  EXPECT_EQ(payload.containerStart, note.descAt);
}

// Packing appends the note and rewrites sh_offset and sh_size; no other
// byte of the launcher changes, and a packed file packs like its launcher.
TEST(ContainerNote, PackingMovesOnlyTheSectionsOffsetAndSize) {
  std::vector<uint8_t> launcher = ReadFile(LauncherPath());
  ContainerNote before;
  ASSERT_TRUE(NoteIn(launcher, &before));
  ASSERT_TRUE(before.wide);
  std::vector<uint8_t> packed = PackedInto(launcher);
  ASSERT_GT(packed.size(), launcher.size());
  size_t fieldsAt = before.sectionHeaderAt + 0x18, fieldsEnd = fieldsAt + 16;
  for (size_t i = 0; i < launcher.size(); ++i) {
    if (i < fieldsAt || i >= fieldsEnd) {
      ASSERT_EQ(packed[i], launcher[i]) << "byte " << i;
    }
  }

  ContainerNote after;
  ASSERT_TRUE(NoteIn(packed, &after));
  size_t noteAt = (launcher.size() + 3) & ~size_t{3};
  EXPECT_EQ(after.noteAt, noteAt);
  EXPECT_EQ(after.sectionHeaderAt, before.sectionHeaderAt);
  EXPECT_EQ(GetLe(packed.data() + fieldsAt + 8, 8), packed.size() - noteAt);  // sh_size
  EXPECT_EQ(packed.size() % 4, 0u);
  std::vector<uint8_t> container = ScriptContainer();
  EXPECT_EQ(after.descSize, container.size());
  EXPECT_TRUE(std::equal(container.begin(), container.end(), packed.begin() + after.descAt));

  EXPECT_EQ(PackedInto(packed), packed);
}

// A launcher of each class and byte order, as cross builds make them.
TEST(ContainerNote, IsFoundInEveryClassAndByteOrder) {
  for (bool wide : {false, true}) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::string(wide ? "64" : "32") + "-bit " + (bigEndian ? "big" : "little") +
                   "-endian");
      std::vector<uint8_t> elf = NoteElf(wide, bigEndian);
      ContainerNote note;
      ASSERT_TRUE(NoteIn(elf, &note));
      EXPECT_EQ(note.wide, wide);
      EXPECT_EQ(note.bigEndian, bigEndian);

      std::string path = TempDir() + "/packed";
      std::vector<uint8_t> packed = PackedInto(elf);
      WriteFile(path, packed);
      Payload payload = ReadPayloadOf(path);
      ASSERT_EQ(payload.failure.code, 0) << PayloadFailureMessage(payload.failure, "packed");
      EXPECT_TRUE(payload.inNote);
      EXPECT_EQ(ScriptOf(payload), SCRIPT);
      EXPECT_EQ(payload.containerStart, ((elf.size() + 3) & ~size_t{3}) + NOTE_DESC_OFFSET);

      // The bare file ends as an unpacked launcher does.
      WriteFile(path, elf);
      EXPECT_EQ(ReadPayloadOf(path).failure.code, FATAL_NO_CODE);
    }
  }
}

// A container appended after the image comes first, so that files packed
// before the note, and writers that append, keep working.
TEST(ContainerNote, AContainerAfterTheImageComesFirst) {
  std::vector<uint8_t> file = ReadFile(LauncherPath());
  std::vector<uint8_t> container = ScriptContainer();
  size_t start = file.size();
  file.insert(file.end(), container.begin(), container.end());
  std::string path = TempDir() + "/appended";
  WriteFile(path, file);
  Payload payload = ReadPayloadOf(path);
  ASSERT_EQ(payload.failure.code, 0);
  EXPECT_FALSE(payload.inNote);
  EXPECT_EQ(payload.containerStart, start);
  EXPECT_EQ(ScriptOf(payload), SCRIPT);
}

// Field offsets in the small 64-bit little-endian file and its packed form.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>* f, const ContainerNote& note)> apply;
  int32_t code;  // what the walk then ends with
};

void Put(std::vector<uint8_t>* f, size_t at, uint64_t value, size_t size) {
  PutLe(f->data() + at, size, value);
}

// Hostile tables and notes: each lookup fails and the walk starts at the end
// of the image, where the appended note's header stands (1008), or, when the
// image now seems to end past the file, where nothing is left (1006).
TEST(ContainerNote, ADamagedTableOrNoteEndsWithTheWalksCodes) {
  const std::vector<uint8_t> packed = PackedInto(NoteElf(true, false));
  ContainerNote note;
  ASSERT_TRUE(NoteIn(packed, &note));
  const size_t names = GetLe(packed.data() + 0x28, 8) + 64;  // .shstrtab's section header
  const size_t section = note.sectionHeaderAt;
  const uint64_t size = packed.size();
  const Damage damages[] = {
      // e_shoff past the file, and just short of it: the table is cut.
      {"e_shoff past the end", [&](auto* f, auto&) { Put(f, 0x28, size + 1, 8); },
       FATAL_READ_OLD_HEADER},
      {"e_shoff near 2^64", [&](auto* f, auto&) { Put(f, 0x28, ~uint64_t{0} - 8, 8); },
       FATAL_READ_OLD_HEADER},
      {"e_shoff 0: no table (image ends with its segments, here none)",
       [&](auto* f, auto&) { Put(f, 0x28, 0, 8); }, FATAL_FIND_OLD_HEADER},
      {"e_shnum 65535", [&](auto* f, auto&) { Put(f, 0x3C, 0xFFFF, 2); }, FATAL_READ_OLD_HEADER},
      {"e_shentsize smaller than an entry", [&](auto* f, auto&) { Put(f, 0x3A, 40, 2); },
       FATAL_FIND_OLD_HEADER},
      {"e_shstrndx SHN_XINDEX", [&](auto* f, auto&) { Put(f, 0x3E, SHN_XINDEX, 2); },
       FATAL_FIND_OLD_HEADER},
      {"e_shstrndx past the table", [&](auto* f, auto&) { Put(f, 0x3E, 3, 2); },
       FATAL_FIND_OLD_HEADER},
      {"e_shstrndx at the null section", [&](auto* f, auto&) { Put(f, 0x3E, 0, 2); },
       FATAL_FIND_OLD_HEADER},
      {"name table past the end", [&](auto* f, auto&) { Put(f, names + 0x18, size, 8); },
       FATAL_FIND_OLD_HEADER},
      {"name table size 2^64-1", [&](auto* f, auto&) { Put(f, names + 0x20, ~uint64_t{0}, 8); },
       FATAL_FIND_OLD_HEADER},
      {"sh_name past the name table", [&](auto* f, auto&) { Put(f, section, 0xFFFFFFFF, 4); },
       FATAL_FIND_OLD_HEADER},
      // The name would run past the table's end: ".keldor" and no more.
      {"name table cut inside the name", [&](auto* f, auto&) { Put(f, names + 0x20, 18, 8); },
       FATAL_FIND_OLD_HEADER},
      {"section of another type", [&](auto* f, auto&) { Put(f, section + 4, SHT_PROGBITS, 4); },
       FATAL_FIND_OLD_HEADER},
      {"sh_offset past the end", [&](auto* f, auto&) { Put(f, section + 0x18, size, 8); },
       FATAL_FIND_OLD_HEADER},
      {"sh_offset near 2^64", [&](auto* f, auto&) { Put(f, section + 0x18, ~uint64_t{0} - 4, 8); },
       FATAL_FIND_OLD_HEADER},
      {"note header cut by the file's end",
       [&](auto* f, auto&) { Put(f, section + 0x18, size - NOTE_DESC_OFFSET + 1, 8); },
       FATAL_FIND_OLD_HEADER},
      {"sh_size smaller than the note header",
       [&](auto* f, auto&) { Put(f, section + 0x20, 23, 8); }, FATAL_FIND_OLD_HEADER},
      {"descsz past sh_size",
       [&](auto* f, auto& n) { Put(f, n.noteAt + 4, size - n.noteAt - NOTE_DESC_OFFSET + 1, 4); },
       FATAL_FIND_OLD_HEADER},
      {"descsz 2^32-1", [&](auto* f, auto& n) { Put(f, n.noteAt + 4, 0xFFFFFFFF, 4); },
       FATAL_FIND_OLD_HEADER},
      {"namesz 8", [&](auto* f, auto& n) { Put(f, n.noteAt, 8, 4); }, FATAL_FIND_OLD_HEADER},
      {"namesz 2^32-1", [&](auto* f, auto& n) { Put(f, n.noteAt, 0xFFFFFFFF, 4); },
       FATAL_FIND_OLD_HEADER},
      {"another type", [&](auto* f, auto& n) { Put(f, n.noteAt + 8, 2, 4); },
       FATAL_FIND_OLD_HEADER},
      {"another owner", [&](auto* f, auto& n) { (*f)[n.noteAt + 12 + 7] = 'N'; },
       FATAL_FIND_OLD_HEADER},
      // The class byte says neither 32 nor 64 bits: the image end is read as
      // 32-bit, the note is not looked up.
      {"EI_CLASS none", [&](auto* f, auto&) { (*f)[EI_CLASS] = ELFCLASSNONE; },
       FATAL_FIND_OLD_HEADER},
      {"file cut inside the section header table", [&](auto* f, auto&) { f->resize(names + 8); },
       FATAL_READ_OLD_HEADER},
  };
  std::string path = TempDir() + "/damaged";
  for (const Damage& d : damages) {
    std::vector<uint8_t> file = packed;
    d.apply(&file, note);
    WriteFile(path, file);
    Payload payload = ReadPayloadOf(path);
    EXPECT_EQ(payload.failure.code, d.code) << d.name;
    EXPECT_FALSE(payload.inNote) << d.name;
  }
}

}  // namespace
