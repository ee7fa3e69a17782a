// The launcher is a static PIE: no program interpreter, no shared library
// and no versioned symbol of one, so a packed file runs on any x86-64 Linux
// whatever C library it has, or none.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/support.h"

namespace {

// What an executable asks of the dynamic loader.
struct LoaderNeeds {
  bool readable = false;
  bool positionIndependent = false;  // ET_DYN, so its code is placed at random
  bool interpreter = false;          // PT_INTERP
  int needed = 0;                    // DT_NEEDED entries
  bool versionNeeds = false;         // DT_VERNEED: versioned symbols of a library
};

template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
  if (offset > file.size() || file.size() - offset < sizeof(T))
    return false;
  memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

LoaderNeeds NeedsOf(const std::string& path) {
  std::vector<uint8_t> file = ReadFile(path);
  LoaderNeeds needs;
  Elf64_Ehdr header;
  if (!ReadAt(file, 0, &header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return needs;
  needs.positionIndependent = header.e_type == ET_DYN;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(file, header.e_phoff + uint64_t{i} * header.e_phentsize, &segment))
      return needs;
    if (segment.p_type == PT_INTERP)
      needs.interpreter = true;
    if (segment.p_type != PT_DYNAMIC)
      continue;
    for (uint64_t at = segment.p_offset; at < segment.p_offset + segment.p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      if (!ReadAt(file, at, &entry))
        return needs;
      if (entry.d_tag == DT_NULL)
        break;
      needs.needed += entry.d_tag == DT_NEEDED;
      needs.versionNeeds |= entry.d_tag == DT_VERNEED;
    }
  }
  needs.readable = true;
  return needs;
}

void ExpectNoLoader(const std::string& path) {
  LoaderNeeds needs = NeedsOf(path);
  ASSERT_TRUE(needs.readable) << path;
  EXPECT_TRUE(needs.positionIndependent) << path << ": not a PIE";
  EXPECT_FALSE(needs.interpreter) << path << ": has a program interpreter";
  EXPECT_EQ(needs.needed, 0) << path << ": needs shared libraries";
  EXPECT_FALSE(needs.versionNeeds) << path << ": needs versioned symbols";
}

TEST(StaticLink, TheLauncherNeedsNoLoader) {
  ExpectNoLoader(LauncherPath());
}

TEST(StaticLink, APackedFileNeedsNoLoaderAndRuns) {
  std::string path = WritePacked(TempDir() + "/hello", "parse arg a\nsay 'got' a\nreturn 7\n");
  ExpectNoLoader(path);
  RunResult run = RunProgram({path, "x", "y"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 7);
  EXPECT_EQ(run.out, "got x y\n");
}

// The reader itself, on executables it must tell apart.
TEST(StaticLink, TheCheckSeesALoader) {
  LoaderNeeds shell = NeedsOf("/bin/sh");
  ASSERT_TRUE(shell.readable);
  EXPECT_TRUE(shell.interpreter);
  EXPECT_GT(shell.needed, 0);
  EXPECT_TRUE(shell.versionNeeds);
  EXPECT_FALSE(NeedsOf("/etc/passwd").readable);  // not ELF
}

}  // namespace
