// The area that the Linux DosGetInfoBlocks lays out for a real process,
// seen from a small program started with a chosen environment and words.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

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

// A chain of folders whose absolute path is longer than PATH_MAX, made level
// by level through descriptors, since no path reaches its end; removed the
// same way, with the files that a test moved into its deepest folder.
struct DeepFolder {
  std::string name = std::string(200, 'd');  // the name of every level
  std::vector<int> fds;                      // the base folder first, the deepest last
  std::vector<std::string> files;
  size_t pathLength = 0;

  DeepFolder() {
    std::string base = RealPath(TempDir());
    fds.push_back(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    pathLength = base.size();
    while (pathLength <= PATH_MAX + name.size()) {
      mkdirat(fds.back(), name.c_str(), 0755);
      int next = openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next < 0)
        break;
      fds.push_back(next);
      pathLength += 1 + name.size();
    }
  }
  ~DeepFolder() {
    for (const std::string& file : files)
      unlinkat(fds.back(), file.c_str(), 0);
    for (size_t level = fds.size() - 1; level > 0; --level) {
      close(fds[level]);
      unlinkat(fds[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    close(fds[0]);
  }
  // Moves a file that a test wrote elsewhere into the deepest folder.
  bool Take(const std::string& path, const std::string& file) {
    files.push_back(file);
    return renameat(AT_FDCWD, path.c_str(), fds.back(), file.c_str()) == 0;
  }
  // Runs argv with the deepest folder as the current one.
  RunResult RunThere(const std::vector<std::string>& argv) {
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RunResult run;
    if (here >= 0 && fchdir(fds.back()) == 0) {
      run = RunProgram(argv);
      fchdir(here);
    }
    close(here);
    return run;
  }
};

// The kernel spells out no path longer than a page: /proc/self/exe stands in.
TEST(InfoBlocks, AProgramInAFolderDeeperThanPathMaxIsNamedByProcSelfExe) {
  DeepFolder deep;
  ASSERT_GT(deep.pathLength, static_cast<size_t>(PATH_MAX))
      << "only " << deep.fds.size() << " levels";
  std::string copy = TempDir() + "/show_area";
  WriteFile(copy, ReadFile(ShowAreaPath()), 0755);
  ASSERT_TRUE(deep.Take(copy, "show_area"));

  RunResult run = deep.RunThere({"./show_area", "arg"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  using namespace std::string_literals;
  std::string expected = "/proc/self/exe\0./show_area\0arg\0"s;
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

// Standard error without the lines that a sanitizer runtime adds ("==PID==..."):
// in sanitizer builds it warns that it cannot read the executable's name there.
std::string WithoutSanitizerNotes(const std::string& err) {
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, 2, "==") != 0)
      kept.append(err, start, end - start);
    start = end;
  }
  return kept;
}

// There a packed file runs its script as regina runs the same script.
TEST(InfoBlocks, APackedFileInAFolderDeeperThanPathMaxRunsItsScript) {
  DeepFolder deep;
  ASSERT_GT(deep.pathLength, static_cast<size_t>(PATH_MAX))
      << "only " << deep.fds.size() << " levels";
  const std::string script = "parse arg a\nsay 'hello' a\nsay 2 + 3\nreturn 7\n";
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", script);
  ASSERT_TRUE(deep.Take(dir + "/s.rex", "s.rex"));
  ASSERT_TRUE(deep.Take(WritePacked(dir + "/tool", script), "tool"));

  RunResult packed = deep.RunThere({"./tool", "there"});
  RunResult regina = deep.RunThere({"/usr/bin/regina", "./s.rex", "there"});
  EXPECT_EQ(regina.out, "hello there\n5\n");
  EXPECT_EQ(regina.exitStatus, 7) << regina.err;
  EXPECT_EQ(packed.out, regina.out);
  EXPECT_EQ(WithoutSanitizerNotes(packed.err), regina.err);
  EXPECT_EQ(packed.exitStatus, regina.exitStatus);
}

}  // namespace
