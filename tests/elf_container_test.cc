// Where the container sits behind an ELF image: found from the ELF header,
// through the section header table or, without one, the program headers.

#include <gtest/gtest.h>

#include <elf.h>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/support/support.h"

namespace {

const std::string SCRIPT = "return 5";

// The script that the launcher would run, or "" with the failure's code and
// message in *ending.
std::string LoadScript(const std::string& path, Ending* ending) {
  Payload payload;
  *ending = CaptureEnd([&] { LoadPayload(&payload, path.c_str()); });
  if (ending->ended)
    return "";
  return std::string(reinterpret_cast<char*>(payload.script.get()), payload.scriptLength);
}

TEST(ElfContainer, TheBuiltLauncherEndsWithNoRexxCode) {
  RunResult run = RunProgram({LauncherPath()});
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(LauncherPath().c_str(), resolved), nullptr);
  EXPECT_EQ(run.exitStatus, Status8(1010));
  EXPECT_EQ(run.err, "KELDORAN(1010): No rexx code (" + std::string(resolved) + ")\a\n");
  EXPECT_EQ(run.out, "");
}

TEST(ElfContainer, IsFoundBehindTheSectionHeaderTable) {
  std::string path = TempDir() + "/packed";
  WritePacked(path, SCRIPT);
  Ending ending;
  EXPECT_EQ(LoadScript(path, &ending), SCRIPT) << ending.errorOutput;

  // Offsets inside the container count from its MZ header: a failing walk
  // shows the container's own offsets, not the file's.
  WritePacked(path, SCRIPT, CODE_FORM_SOURCE, 0);
  std::vector<uint8_t> file = ReadFile(path);
  size_t start = LauncherImage().size();
  ASSERT_EQ(file[start], 'M');
  PutLe(file.data() + start + WRITTEN_PAYLOAD_OFFSET + 4, 4, 1000);  // storedLength
  WriteFile(path, file);
  LoadScript(path, &ending);
  EXPECT_EQ(ending.errorOutput,
            "KELDORAN(1011): Read 8/1000 bytes of rexx code at 0x0104 (" + path + ")\n\a\n");
}

TEST(ElfContainer, OffsetsOfTwoGigabytesOrMoreFailTheirSeekBehindAnImage) {
  std::string path = TempDir() + "/packed";
  WritePacked(path, SCRIPT);
  std::vector<uint8_t> file = ReadFile(path);
  size_t start = LauncherImage().size();
  std::vector<uint8_t> lfanew = file;
  memcpy(lfanew.data() + start + 0x3C, "\x00\x00\x00\x80", 4);
  WriteFile(path, lfanew);
  Ending ending;
  LoadScript(path, &ending);
  EXPECT_EQ(ending.errorOutput,
            "KELDORAN(1004): Can't seek to NEW EXE header (offset 0x80000000 in " + path + ")\a\n");
  std::vector<uint8_t> payload = file;
  memcpy(payload.data() + start + WRITTEN_LFANEW + 0x98, "\xF0\xFF\xFF\xFF", 4);
  WriteFile(path, payload);
  LoadScript(path, &ending);
  EXPECT_EQ(
      ending.errorOutput,
      "KELDORAN(1004): Can't seek to start of rexx code (offset 0xFFFFFFF0 in " + path + ")\a\n");
}

// With the section header table gone (e_shoff 0 and the table cut off),
// the image ends with its furthest segment.
TEST(ElfContainer, IsFoundBehindTheLastSegmentWithoutSectionHeaders) {
  std::vector<uint8_t> image = LauncherImage();
  Elf64_Ehdr ehdr;
  memcpy(&ehdr, image.data(), sizeof ehdr);
  ASSERT_EQ(ehdr.e_ident[EI_CLASS], ELFCLASS64);
  uint64_t segmentsEnd = 0;
  for (int i = 0; i < ehdr.e_phnum; ++i) {
    Elf64_Phdr phdr;
    memcpy(&phdr, image.data() + ehdr.e_phoff + i * ehdr.e_phentsize, sizeof phdr);
    segmentsEnd = std::max<uint64_t>(segmentsEnd, phdr.p_offset + phdr.p_filesz);
  }
  ASSERT_LT(segmentsEnd, image.size());
  image.resize(segmentsEnd);
  ehdr.e_shoff = 0;
  ehdr.e_shnum = 0;
  ehdr.e_shstrndx = 0;
  memcpy(image.data(), &ehdr, sizeof ehdr);

  PayloadHeader header;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, 77, NO_RESULT_STATUS, &header, &body));
  AppendContainer(header, body, &image);
  std::string path = TempDir() + "/stripped";
  WriteFile(path, image, 0755);

  Ending ending;
  EXPECT_EQ(LoadScript(path, &ending), SCRIPT) << ending.errorOutput;
  // And it still runs as a program.
  RunResult run = RunProgram({path});
  EXPECT_EQ(run.exitStatus, 5) << run.err;
}

TEST(ElfContainer, AnElfImageWithoutAContainerHasNoMzHeader) {
  // The ELF image alone, without its note: the container would start at
  // its end, where nothing is left to read.
  std::string path = TempDir() + "/bare";
  WriteFile(path, LauncherWithoutNote(), 0755);
  Ending ending;
  LoadScript(path, &ending);
  EXPECT_EQ(ending.status, 1006);
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1006): Can't read OLD exe header (" + path + ")\a\n");
}

}  // namespace
