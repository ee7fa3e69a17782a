// keldoran-fuzz-seeds FOLDER
//
// Writes the seed corpus of the fuzz target into FOLDER: real containers
// made by the writer library, in both body forms and both code forms, bare
// and behind small ELF headers of both classes (one read through its
// section header table, one through its program headers), in the .keldoran
// note of small ELF files (64-bit little-endian, 32-bit big-endian), and a
// container without a payload. The tokenised image comes from `regina -c`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "payload/writer.h"
#include "tests/support/note_elf.h"

namespace {

const char* const SCRIPT = "/* fuzz seed */\nparse arg words\nsay 'seed' words\nreturn 7\n";

void Put(std::vector<uint8_t>* out, size_t at, uint64_t value, size_t size) {
  if (out->size() < at + size)
    out->resize(at + size, 0);
  PutLe(out->data() + at, size, value);
}

// An ELF header whose image ends at its section header table: one entry
// right after the header.
std::vector<uint8_t> ElfWithSections(bool wide) {
  std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', static_cast<uint8_t>(wide ? 2 : 1), 1, 1};
  size_t header = wide ? 64 : 52, entry = wide ? 64 : 40;
  Put(&elf, wide ? 0x28 : 0x20, header, wide ? 8 : 4);  // e_shoff
  Put(&elf, wide ? 0x3A : 0x2E, entry, 2);              // e_shentsize
  Put(&elf, wide ? 0x3C : 0x30, 1, 2);                  // e_shnum
  elf.resize(header + entry, 0);
  return elf;
}

// An ELF header without sections: its image ends where its one segment does.
std::vector<uint8_t> ElfWithSegment() {
  std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  Put(&elf, 0x20, 64, 8);        // e_phoff
  Put(&elf, 0x36, 56, 2);        // e_phentsize
  Put(&elf, 0x38, 1, 2);         // e_phnum
  Put(&elf, 64 + 0x08, 0, 8);    // p_offset
  Put(&elf, 64 + 0x20, 128, 8);  // p_filesz: the image is 128 bytes
  elf.resize(128, 0);
  return elf;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  bool ok = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && fclose(file) != 0)
    ok = false;
  if (!ok)
    perror(path.c_str());
  return ok;
}

bool Tokenise(const std::string& folder, std::vector<uint8_t>* image) {
  std::string source = folder + "/.seed.rex", target = folder + "/.seed.tok";
  std::vector<uint8_t> text(SCRIPT, SCRIPT + strlen(SCRIPT));
  if (!Write(source, text))
    return false;
  std::string command = "regina -c '" + source + "' '" + target + "'";
  bool ok = system(command.c_str()) == 0;
  FILE* file = ok ? fopen(target.c_str(), "rb") : nullptr;
  if (file != nullptr) {
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
      image->insert(image->end(), chunk, chunk + got);
    fclose(file);
  }
  remove(source.c_str());
  remove(target.c_str());
  return ok && !image->empty();
}

std::vector<uint8_t> Container(const std::vector<uint8_t>& script, uint32_t codeForm, bool plain,
                               std::vector<uint8_t> front = {}, uint32_t flags = 0) {
  PayloadHeader header;
  std::vector<uint8_t> body;
  if (!PackPayload(script, codeForm, plain ? 0 : ScrambleKeyFor(script), NO_RESULT_STATUS, &header,
                   &body, flags)) {
    fprintf(stderr, "packing failed\n");
    exit(1);
  }
  AppendContainer(header, body, &front);
  return front;
}

// A container whose script has two routines behind its body, and with
// data, two data files after them, checked with the area or, with
// dataOnOpen, when opened.
std::vector<uint8_t> WithRoutines(const std::vector<uint8_t>& script, bool plain, bool data = false,
                                  bool dataOnOpen = false) {
  static const char FIRST[] = "return arg(1) * 2\n", SECOND[] = "say 'second'; return\n";
  static const uint8_t TABLE[] = {'r', 'o', 'w', '\n', 0, 1, 0xFE, 0xFF, '\r', '\n'};
  std::vector<RoutineSource> routines = {
      {"TWICE.rex", {reinterpret_cast<const uint8_t*>(FIRST), strlen(FIRST)}},
      {"SECOND", {reinterpret_cast<const uint8_t*>(SECOND), strlen(SECOND)}},
  };
  if (data) {
    routines.push_back(
        {"input.txt", {reinterpret_cast<const uint8_t*>(SECOND), strlen(SECOND)}, ENTRY_KIND_DATA});
    routines.push_back({"data/table.bin", TABLE, ENTRY_KIND_DATA});
  }
  PayloadHeader header;
  std::vector<uint8_t> body, area, out;
  if (!PackPayload(script, CODE_FORM_SOURCE, plain ? 0 : ScrambleKeyFor(script), NO_RESULT_STATUS,
                   &header, &body) ||
      !PackRoutines(script, routines, !plain, &header, &area,
                    dataOnOpen ? 0 : DATA_CHECKED_AHEAD_MAX)) {
    fprintf(stderr, "packing failed\n");
    exit(1);
  }
  AppendContainer(header, body, &out, area);
  return out;
}

// The container in the .keldoran note of a small ELF file, as keldoran
// pack writes it.
std::vector<uint8_t> InNote(const std::vector<uint8_t>& script, bool plain, bool wide,
                            bool bigEndian) {
  std::vector<uint8_t> container = Container(script, CODE_FORM_SOURCE, plain), packed;
  bool inNote = false;
  if (!PackIntoLauncher(NoteElf(wide, bigEndian), container, &packed, &inNote) || !inNote) {
    fprintf(stderr, "packing into the note failed\n");
    exit(1);
  }
  return packed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  std::vector<uint8_t> source(SCRIPT, SCRIPT + strlen(SCRIPT)), image;
  if (!Tokenise(folder, &image)) {
    fprintf(stderr, "regina -c failed\n");
    return 1;
  }
  std::vector<uint8_t> empty;
  AppendEmptyContainer(&empty);

  struct Seed {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Seed seeds[] = {
      {"source-plain", Container(source, CODE_FORM_SOURCE, true)},
      {"source-scrambled", Container(source, CODE_FORM_SOURCE, false)},
      {"tokenised-plain", Container(image, CODE_FORM_TOKENISED, true)},
      {"tokenised-scrambled", Container(image, CODE_FORM_TOKENISED, false)},
      {"elf64-sections-scrambled",
       Container(source, CODE_FORM_SOURCE, false, ElfWithSections(true))},
      {"elf32-sections-plain", Container(source, CODE_FORM_SOURCE, true, ElfWithSections(false))},
      {"elf64-segment-scrambled", Container(source, CODE_FORM_SOURCE, false, ElfWithSegment())},
      {"elf64le-note-scrambled", InNote(source, false, true, false)},
      {"elf32be-note-plain", InNote(source, true, false, true)},
      {"no-payload", empty},
      {"routines-plain", WithRoutines(source, true)},
      {"routines-scrambled", WithRoutines(source, false)},
      {"data-plain", WithRoutines(source, true, true)},
      {"data-scrambled", WithRoutines(source, false, true)},
      {"data-on-open-scrambled", WithRoutines(source, false, true, true)},
      {"source-as-file-scrambled",
       Container(source, CODE_FORM_SOURCE, false, {}, PAYLOAD_FLAG_AS_FILE)},
  };
  for (const Seed& seed : seeds)
    if (!Write(folder + "/" + seed.name, seed.bytes))
      return 1;
  return 0;
}
