// The area that the Linux DosGetInfoBlocks lays out for a real process,
// seen from a small program started with a chosen environment and words.

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

std::string ShowAreaPath() {
  return SHOW_AREA_PATH;
}

struct StartCase {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;   // after the program name
  std::string expectedEnvironmentPart;  // strings and the end-of-list NUL
  std::string expectedTail;
};

TEST(InfoBlocks, LaysOutEnvironmentPathNameAndJoinedArguments) {
  using namespace std::string_literals;
  const StartCase cases[] = {
      {"empty environment, no arguments", {}, {}, "\0\0"s, ""},
      {"strings in order", {"A=1", "B=two"}, {"x"}, "A=1\0B=two\0\0"s, "x"},
      // An empty string would end the list early; it is left out.
      {"empty string left out", {"A=1", "", "B=2"}, {}, "A=1\0B=2\0\0"s, ""},
      {"only an empty string", {""}, {}, "\0\0"s, ""},
      {"words joined by one blank", {"A=1"}, {"one", "two", "three"}, "A=1\0\0"s, "one two three"},
      // A word with a blank or a tab, or an empty word, is quoted as typed.
      {"blank inside a word", {"A=1"}, {"two words", "x"}, "A=1\0\0"s, "\"two words\" x"},
      {"tab inside a word", {"A=1"}, {"a\tb"}, "A=1\0\0"s, "\"a\tb\""},
      {"empty words", {"A=1"}, {"", "x", ""}, "A=1\0\0"s, "\"\" x \"\""},
      {"quotes kept", {"A=1"}, {"say \"hi\"", "it's"}, "A=1\0\0"s, "\"say \"hi\"\" it's"},
      {"leading and trailing blanks",
       {"A=1"},
       {" lead", "trail "},
       "A=1\0\0"s,
       "\" lead\" \"trail \""},
  };
  std::string path = RealPath(ShowAreaPath());
  for (const StartCase& c : cases) {
    std::vector<std::string> argv = {ShowAreaPath()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    RunResult run = RunProgram(argv, &c.environment);
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    std::string expected =
        c.expectedEnvironmentPart + path + '\0' + ShowAreaPath() + '\0' + c.expectedTail + '\0';
    EXPECT_EQ(run.out, expected) << c.name;
  }
}

TEST(InfoBlocks, NamesTheProgramAsInvokedAndThePathInFull) {
  // Started through a relative name from the program's own folder.
  std::string path = RealPath(ShowAreaPath());
  std::string folder = path.substr(0, path.rfind('/'));
  std::string cwd = TempDir();
  std::string relative = "./show_area_link";
  ASSERT_EQ(symlink(path.c_str(), (cwd + "/show_area_link").c_str()), 0);
  std::vector<std::string> env = {"X=1"};
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  RunResult run = RunProgram({relative, "arg"}, &env);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  using namespace std::string_literals;
  EXPECT_EQ(run.out, "X=1\0\0"s + path + '\0' + relative + '\0' + "arg" + '\0');
}

}  // namespace
