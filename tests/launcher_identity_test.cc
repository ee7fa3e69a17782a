// keldoran pack copies only a launcher of its own build: an ELF image
// followed by a container whose identity matches the tool's three fixed
// values. Anything else is refused before the script is looked at.

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/tool_test_support.h"

namespace {

std::string WriteLauncher(const std::string& path, std::vector<uint8_t> bytes) {
  WriteFile(path, bytes, 0755);
  return path;
}

TEST(LauncherIdentity, EveryWrittenContainerCarriesTheIdentity) {
  std::vector<uint8_t> empty, packed;
  AppendEmptyContainer(&empty);
  PayloadHeader header;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes("say 1"), CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  AppendContainer(header, body, &packed);
  for (const std::vector<uint8_t>* container : {&empty, &packed}) {
    EXPECT_EQ(GetLe(container->data() + MZ_IDENTITY_TAG, 4), IDENTITY_TAG);
    EXPECT_EQ(GetLe(container->data() + MZ_IDENTITY, 4), ContainerIdentity());
  }
  // The built launcher's note carries the identity that the assembler
  // worked out from the same values.
  std::vector<uint8_t> launcher = ReadFile(LauncherPath());
  uint64_t start = 0;
  ASSERT_EQ(CheckLauncher(launcher, &start), LauncherKind::KELDORAN);
  ContainerNote note;
  ASSERT_TRUE(NoteIn(launcher, &note));
  EXPECT_EQ(start, note.descAt);
}

TEST(LauncherIdentity, ALauncherOfAnotherBuildOrNoneIsRefused) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 0\n");
  std::vector<uint8_t> launcher = ReadFile(LauncherPath());
  ContainerNote note;
  ASSERT_TRUE(NoteIn(launcher, &note));
  size_t start = note.descAt;  // the empty container, in the launcher's note

  // The same launcher, its identity changed as another key mask changes it.
  std::vector<uint8_t> otherValues = launcher;
  PutLe(otherValues.data() + start + MZ_IDENTITY, 4, ContainerIdentity() ^ 0x00010000);
  // Written by an older writer, or by hand: "MZ" without the tag.
  std::vector<uint8_t> untagged = launcher;
  PutLe(untagged.data() + start + MZ_IDENTITY_TAG, 4, 0);
  // Another program's ELF image with "MZ" after it.
  std::vector<uint8_t> binTrue = ReadFile("/bin/true");
  binTrue.insert(binTrue.end(), {'M', 'Z'});
  std::vector<uint8_t> binTruePadded = binTrue;
  binTruePadded.resize(binTrue.size() + 200, 0);
  // An ELF header whose section header table lies at 2^64 - 64: its end
  // saturates instead of wrapping to a small offset.
  std::vector<uint8_t> farSections = launcher;
  PutLe(farSections.data() + 0x28, 8, ~uint64_t{0} - 63);

  struct Case {
    std::string name;
    const std::vector<uint8_t>* bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"other-values", &otherValues, "a keldoran launcher built with other fixed values"},
      {"untagged", &untagged, "not a keldoran launcher"},
      {"bin-true-mz", &binTrue, "not a keldoran launcher"},
      {"bin-true-mz-padded", &binTruePadded, "not a keldoran launcher"},
      {"far-sections", &farSections, "not a keldoran launcher"},
  };
  for (const Case& c : cases) {
    std::string path = WriteLauncher(dir + "/" + c.name, *c.bytes);
    RunResult run = RunTool({"pack", dir + "/s.rex", "--launcher", path, "-o", dir + "/out"});
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    EXPECT_EQ(run.signal, 0) << c.name;
    EXPECT_TRUE(run.err.starts_with("keldoran: cannot use the launcher " + path + ": " + c.reason))
        << c.name << ": " << run.err;
    EXPECT_FALSE(FileExists(dir + "/out")) << c.name;
  }
}

TEST(LauncherIdentity, APackedExecutableServesAsTheLauncher) {
  std::string dir = TempDir();
  WriteFile(dir + "/one.rex", "return 1\n");
  WriteFile(dir + "/two.rex", "return 2\n");
  ASSERT_EQ(RunTool({"pack", dir + "/one.rex", "-o", dir + "/one"}).exitStatus, 0);
  RunResult run =
      RunTool({"pack", dir + "/two.rex", "--launcher", dir + "/one", "-o", dir + "/two"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(RunProgram({dir + "/two"}).exitStatus, 2);
}

}  // namespace
