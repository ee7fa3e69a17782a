// The launcher is a static PIE: no program interpreter, no shared library
// and no versioned symbol of one, so a packed file runs on any x86-64 Linux
// whatever C library it has, or none. The shared launcher beside it loads
// the installed Regina and nothing of it is linked in.

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/support.h"

namespace {

// What an executable asks of the dynamic loader.
struct LoaderNeeds {
  bool readable = false;
  bool positionIndependent = false;    // ET_DYN, so its code is placed at random
  bool interpreter = false;            // PT_INTERP
  int needed = 0;                      // DT_NEEDED entries
  bool versionNeeds = false;           // DT_VERNEED: versioned symbols of a library
  std::vector<std::string> libraries;  // the names the DT_NEEDED entries give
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
  std::vector<Elf64_Phdr> loads;
  std::vector<uint64_t> nameOffsets;  // into the string table
  uint64_t stringTable = 0;           // its address in memory
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(file, header.e_phoff + uint64_t{i} * header.e_phentsize, &segment))
      return needs;
    if (segment.p_type == PT_LOAD)
      loads.push_back(segment);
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
      if (entry.d_tag == DT_NEEDED)
        nameOffsets.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_STRTAB)
        stringTable = entry.d_un.d_ptr;
    }
  }
  // The string table is given by address: find it in the file through the
  // segment that loads it.
  for (const Elf64_Phdr& load : loads) {
    if (stringTable < load.p_vaddr || stringTable - load.p_vaddr >= load.p_filesz)
      continue;
    uint64_t base = load.p_offset + (stringTable - load.p_vaddr);
    for (uint64_t offset : nameOffsets) {
      if (base + offset >= file.size())
        return needs;
      const char* name = reinterpret_cast<const char*>(file.data() + base + offset);
      needs.libraries.emplace_back(name, strnlen(name, file.size() - base - offset));
    }
  }
  needs.readable = true;
  return needs;
}

// Whether a DT_NEEDED entry names the library, in any version.
bool NeedsLibrary(const LoaderNeeds& needs, const std::string& soname) {
  return std::any_of(needs.libraries.begin(), needs.libraries.end(), [&](const std::string& name) {
    return name == soname || name.starts_with(soname + ".");
  });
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

TEST(SharedLink, TheSharedLauncherLoadsTheInstalledRegina) {
  for (const std::string& path :
       {LauncherPath(true),
        WritePacked(TempDir() + "/hello", "return 7\n", CODE_FORM_SOURCE, 0x1234ABCD, true)}) {
    LoaderNeeds needs = NeedsOf(path);
    ASSERT_TRUE(needs.readable) << path;
    EXPECT_TRUE(needs.interpreter) << path;
    EXPECT_TRUE(NeedsLibrary(needs, "libregina.so")) << path;
    EXPECT_TRUE(NeedsLibrary(needs, "libz.so")) << path;
  }
  RunResult run = RunProgram({LauncherPath(true)});  // its container is empty
  EXPECT_EQ(run.exitStatus, Status8(1010)) << run.err;
}

// The reader itself, on executables it must tell apart.
TEST(StaticLink, TheCheckSeesALoader) {
  LoaderNeeds shell = NeedsOf("/bin/sh");
  ASSERT_TRUE(shell.readable);
  EXPECT_TRUE(shell.interpreter);
  EXPECT_GT(shell.needed, 0);
  EXPECT_TRUE(shell.versionNeeds);
  EXPECT_TRUE(NeedsLibrary(shell, "libc.so"));
  EXPECT_FALSE(NeedsLibrary(shell, "libregina.so"));
  EXPECT_FALSE(NeedsOf("/etc/passwd").readable);  // not ELF
}

}  // namespace
