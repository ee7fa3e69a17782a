// LocateSelf over hand-built environment areas, through a fake
// DosGetInfoBlocks. Each area sits in storage of exactly its size, so the
// sanitizer sees any read past the argument string's NUL.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "launcher/launcher.h"
#include "tests/support/fake_info_blocks.h"
#include "tests/support/support.h"

namespace {

struct AreaCase {
  const char* name;
  std::vector<std::string> environment;
  bool listEnd;  // false: no NUL after the (absent) strings, a single-NUL area
  std::string path, programName, arguments;
};

// Lays out the area; the command line follows the path directly.
std::unique_ptr<char[]> BuildArea(const AreaCase& c, size_t* size, size_t* commandOffset) {
  std::string area;
  for (const std::string& s : c.environment)
    area += s + '\0';
  if (c.environment.empty())
    area += '\0';
  if (c.listEnd)
    area += '\0';
  area += c.path + '\0';
  *commandOffset = area.size();
  area += c.programName + '\0' + c.arguments + '\0';
  *size = area.size();
  auto storage = std::make_unique<char[]>(area.size());
  memcpy(storage.get(), area.data(), area.size());
  return storage;
}

// Builds the area and hands it to the fake DosGetInfoBlocks.
std::unique_ptr<char[]> UseArea(const AreaCase& c, size_t* size) {
  size_t commandOffset = 0;
  std::unique_ptr<char[]> area = BuildArea(c, size, &commandOffset);
  SetFakeInfoBlocks(0, area.get(), area.get() + commandOffset);
  return area;
}

TEST(LocateSelf, FindsPathAndArgumentTailInTheArea) {
  const AreaCase cases[] = {
      {"two strings",
       {"PATH=C:\\OS2", "TEMP=C:\\TMP"},
       true,
       "C:\\APPS\\TOOL.EXE",
       "tool",
       "one two"},
      {"no arguments", {"PATH=/bin"}, true, "/opt/tool", "tool", ""},
      // Nothing is split, trimmed or unquoted.
      {"blanks and quotes kept",
       {"A=1"},
       true,
       "/opt/tool",
       "tool",
       "  lead  runs \"quoted words\" trail "},
      {"relative name skipped", {"A=1"}, true, "/opt/bin/tool", "../bin/tool", "x"},
      {"name without folder", {"A=1"}, true, "/usr/local/bin/tool", "tool", "y"},
      {"no environment strings", {}, true, "/opt/tool", "tool", "a b"},
      {"single environment string", {"ONLY=1"}, true, "/opt/tool", "tool", "z"},
      {"many strings", {"A=1", "B=2", "C=3", "D=4", "E=5"}, true, "/p", "n", "q"},
      // No end-of-list NUL: recognised by the command line that follows the path.
      {"single-NUL area", {}, false, "/opt/tool", "tool", "w v"},
      {"single-NUL area, no arguments", {}, false, "/opt/tool", "tool", ""},
  };
  for (const AreaCase& c : cases) {
    size_t size = 0;
    std::unique_ptr<char[]> area = UseArea(c, &size);
    const char* exePath = nullptr;
    const char* argumentTail = nullptr;
    LocateSelf(&exePath, &argumentTail);
    ASSERT_NE(exePath, nullptr) << c.name;
    ASSERT_NE(argumentTail, nullptr) << c.name;
    EXPECT_EQ(std::string(exePath), c.path) << c.name;
    EXPECT_EQ(std::string(argumentTail), c.arguments) << c.name;
    // Both point into the area itself: nothing is copied.
    EXPECT_GE(exePath, area.get()) << c.name;
    EXPECT_LT(argumentTail, area.get() + size) << c.name;
    EXPECT_EQ(argumentTail + c.arguments.size() + 1, area.get() + size) << c.name;
  }
}

TEST(LocateSelf, NoEnvironmentStringsPutsThePathAtTheThirdByte) {
  AreaCase c{"", {}, true, "/opt/tool", "tool", ""};
  size_t size = 0;
  std::unique_ptr<char[]> area = UseArea(c, &size);
  const char* exePath = nullptr;
  const char* argumentTail = nullptr;
  LocateSelf(&exePath, &argumentTail);
  EXPECT_EQ(exePath, area.get() + 2);
  EXPECT_EQ(*argumentTail, '\0');
}

TEST(LocateSelf, FailingInfoBlocksEndWith1001) {
  SetFakeInfoBlocks(87, nullptr, nullptr);
  const char* exePath = nullptr;
  const char* argumentTail = nullptr;
  Ending ending = CaptureEnd([&] { LocateSelf(&exePath, &argumentTail); });
  EXPECT_TRUE(ending.ended);
  EXPECT_EQ(ending.status, 1001);
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1001): DosGetInfoBlocks() failed, Rc=87\a\n");
  EXPECT_EQ(exePath, nullptr);
}

// A failure of self-location comes before the version check.
TEST(RunEmbeddedScript, ReportsSelfLocationBeforeTheVersion) {
  SetFakeInfoBlocks(2, nullptr, nullptr);
  Ending ending = CaptureEnd([] { RunEmbeddedScript(1); });
  EXPECT_EQ(ending.status, 1001);
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1001): DosGetInfoBlocks() failed, Rc=2\a\n");
}

// A wrong version ends with 1002 before the executable is opened: the area
// names a file that does not exist, which would otherwise end with 1005.
TEST(RunEmbeddedScript, ChecksTheVersionBeforeOpeningAnything) {
  for (int32_t version : {1, 3}) {
    AreaCase c{"", {"A=1"}, true, "/nonexistent/keldoran/tool", "tool", "arg"};
    size_t size = 0;
    std::unique_ptr<char[]> area = UseArea(c, &size);
    Ending ending = CaptureEnd([&] { RunEmbeddedScript(version); });
    EXPECT_EQ(ending.status, 1002);
    EXPECT_EQ(ending.errorOutput,
              "KELDORAN(1002): Rexx EXE (/nonexistent/keldoran/tool) needs "
              "recompile (EXEver=" +
                  std::to_string(version) + ", DLLver=2)\a\n");
  }
  // The right version goes on to open it.
  AreaCase c{"", {"A=1"}, true, "/nonexistent/keldoran/tool", "tool", "arg"};
  size_t size = 0;
  std::unique_ptr<char[]> area = UseArea(c, &size);
  Ending ending = CaptureEnd([] { LauncherMain(); });
  EXPECT_EQ(ending.status, 1005);
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1005): Can't open \"/nonexistent/keldoran/tool\"\a\n");
}

}  // namespace
