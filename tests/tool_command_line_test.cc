// The keldoran command line: --help and --version on the tool and on each
// command, the spellings of pack's options, and usage errors (one line on
// standard error, status 2, nothing done).

#include <gtest/gtest.h>

#include <algorithm>

#include "keldoran_config.h"
#include "tests/tool_test_support.h"

namespace {

// Each case runs in a fresh folder that must still be empty afterwards. The scripts and files that
// some cases name do not exist there, so status 0 also shows that help is answered before the
// other arguments are acted on: pack s.rex -o x -h prints the help, needs no s.rex and makes no x.
TEST(ToolCommandLine, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    // What standard output must start with; in the version cases, all of it.
    std::string begins;
  };
  const std::string version = std::string("keldoran ") + KELDORAN_VERSION + "\n";
  const Case cases[] = {
      {{"--help"}, "Usage: keldoran COMMAND"},
      {{"-h"}, "Usage: keldoran COMMAND"},
      {{"pack", "--help"}, "Usage: keldoran pack SCRIPT"},
      {{"pack", "s.rex", "-o", "x", "-h"}, "Usage: keldoran pack SCRIPT"},
      {{"inspect", "--help"}, "Usage: keldoran inspect FILE"},
      {{"inspect", "-h", "file"}, "Usage: keldoran inspect FILE"},
      {{"extract", "--help"}, "Usage: keldoran extract FILE"},
      {{"extract", "file", "-o", "-", "-h"}, "Usage: keldoran extract FILE"},
      {{"--version"}, version},
      {{"pack", "--version"}, version},
      {{"inspect", "--version"}, version},
      {{"extract", "--version"}, version},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    RunResult run = RunTool(c.args, dir);
    EXPECT_EQ(run.exitStatus, 0) << c.args.back();
    EXPECT_EQ(run.err, "") << c.args.back();
    EXPECT_TRUE(run.out.starts_with(c.begins)) << run.out;
    // starts_with alone would let more text follow the version, so these cases are compared for
    // equality too.
    if (c.begins == version) {
      EXPECT_EQ(run.out, version);
    }
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{});
  }
}

// These are substring searches in the help text, so its wording and layout can change as long as
// the names stay. A new option is covered once it is listed here.
TEST(ToolCommandLine, EachCommandsHelpNamesItsOptions) {
  for (std::string option :
       {"-o", "--plain", "--tokenised", "--launcher", "--target", "--shared", "--no-result-status"})
    EXPECT_NE(RunTool({"pack", "--help"}).out.find(option), std::string::npos) << option;
  for (std::string option : {"-o", "--output", "--image"})
    EXPECT_NE(RunTool({"extract", "--help"}).out.find(option), std::string::npos) << option;
  for (std::string command : {"pack", "inspect", "extract"})
    EXPECT_NE(RunTool({"--help"}).out.find(command), std::string::npos) << command;
}

// says holds the start of the message behind the "keldoran: " prefix, so several cases can share
// one text and leave out the details that follow it. The line count and the folder check cover
// what a prefix match cannot see: further lines, and files made or removed.
TEST(ToolCommandLine, UsageErrorsGiveOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Some cases pin which complaint wins. --target vax with --launcher reports the clash, not the
  // unknown target, and -1 after --no-result-status is taken as its value, not as an option. A
  // missing value and an empty one have separate messages for -o, --launcher and --target, while
  // --no-result-status= counts as a bad number. 256 and 1017 must be refused, not cut to 8 bits,
  // where they would become 0 and 249.
  const Case cases[] = {
      {{}, "no command given"},
      {{"unpack", "s.rex"}, "no command 'unpack'"},
      {{"--verbose"}, "no option '--verbose'"},
      {{"--help", "pack"}, "--help takes nothing after it"},
      {{"pack"}, "pack needs the script"},
      {{"pack", "s.rex", "--compress"}, "pack has no option '--compress'"},
      {{"pack", "s.rex", "-o"}, "-o needs the output's name"},
      {{"pack", "s.rex", "-o", ""}, "the output's name is empty"},
      {{"pack", "s.rex", "-o", "a", "--output", "b"}, "-o is given more than once"},
      {{"pack", "s.rex", "--launcher"}, "--launcher needs the launcher's path"},
      {{"pack", "s.rex", "--launcher="}, "the launcher's path is empty"},
      {{"pack", "s.rex", "--target"}, "--target needs the target's name"},
      {{"pack", "s.rex", "--target="}, "the target's name is empty"},
      {{"pack", "s.rex", "--target", "a", "--target", "b"}, "--target is given more than once"},
      // Whatever the target, one launcher only.
      {{"pack", "s.rex", "--target", "vax", "--launcher", "l"},
       "--launcher and --target both name the launcher: give one"},
      {{"pack", "s.rex", "--target", "vax"}, "no launcher for the target 'vax' here"},
      {{"pack", ""}, "the script's name is empty"},
      // --shared picks a launcher; --launcher names one: not both.
      {{"pack", "s.rex", "--shared", "--launcher", "x"},
       "--shared and --launcher cannot be given together"},
      {{"pack", "--launcher=x", "s.rex", "--shared"},
       "--shared and --launcher cannot be given together"},
      // The status for no result is a whole number from 0 to 255, in digits.
      {{"pack", "s.rex", "--no-result-status"}, "--no-result-status needs a number"},
      {{"pack", "s.rex", "--no-result-status", "256"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "1017"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "-1"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "+5"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", " 5"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "5x"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "0x10"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status="}, "--no-result-status needs a whole number"},
      // Leading zeros do not bring a larger number into range.
      {{"pack", "s.rex", "--no-result-status", "0000256"},
       "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status", "00x"}, "--no-result-status needs a whole number"},
      {{"pack", "s.rex", "--no-result-status=1", "--no-result-status=2"},
       "--no-result-status is given more than once"},
      {{"inspect"}, "inspect needs the file"},
      {{"inspect", "a", "b"}, "inspect takes one file, not also 'b'"},
      {{"inspect", "--plain", "a"}, "inspect has no option '--plain'"},
      {{"extract"}, "extract needs the file"},
      {{"extract", "a", "b"}, "extract takes one file, not also 'b'"},
      {{"extract", "a", "--tokenised"}, "extract has no option '--tokenised'"},
      {{"extract", "a", "-o"}, "-o needs the output's name"},
      {{"extract", "a", "-o", ""}, "the output's name is empty"},
      {{"extract", "a", "-o", "-", "--output", "b"}, "-o is given more than once"},
      {{"extract", ""}, "the file's name is empty"},
  };
  for (const Case& c : cases) {
    // In a folder with a script that would pack: a usage error does nothing.
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", "return 0\n");
    RunResult run = RunTool(c.args, dir);
    EXPECT_EQ(run.exitStatus, 2) << c.says;
    EXPECT_EQ(run.out, "") << c.says;
    EXPECT_TRUE(run.err.starts_with("keldoran: " + c.says)) << run.err;
    // Exactly one line break: a usage text printed after the message would fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"s.rex"}) << c.says;
  }
}

// A spelling counts as understood when the packed file is found under the expected name and runs:
// its exit status 6 is the value that the script returns.
TEST(ToolCommandLine, PackOptionsHaveTheirUsualSpellings) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // Case b joins the name to -o, and case e puts the options before the script. 000 and 255 are
  // the two ends of the range for --no-result-status. The script does return a result, so cases i
  // and j still end with 6, not with 0 or 255.
  const Case cases[] = {
      {{"pack", "s.rex", "-o", "a"}, "a"},
      {{"pack", "s.rex", "-ob"}, "b"},
      {{"pack", "s.rex", "--output", "c"}, "c"},
      {{"pack", "s.rex", "--output=d"}, "d"},
      {{"pack", "--plain", "-o", "e", "--tokenized", "s.rex"}, "e"},
      {{"pack", "-o", "f", "--", "-s.rex"}, "f"},  // after --, a name that looks like an option
      {{"pack", "s.rex", "-o", "g", "--launcher=" + LauncherPath()}, "g"},
      {{"pack", "s.rex", "-o", "h", "--shared", "--shared"}, "h"},  // a switch, given twice
      {{"pack", "s.rex", "-o", "i", "--no-result-status=000"}, "i"},
      {{"pack", "s.rex", "-o", "j", "--no-result-status", "255"}, "j"},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", "return 6\n");
    // Present in every case's folder but named by case f alone.
    WriteFile(dir + "/-s.rex", "return 6\n");
    RunResult run = RunTool(c.args, dir);
    EXPECT_EQ(run.exitStatus, 0) << c.output << ": " << run.err;
    // The full path is needed because the folder change in RunTool applies to its child process,
    // not to the test.
    EXPECT_EQ(RunProgram({dir + "/" + c.output}).exitStatus, 6) << c.output;
  }
}

}  // namespace
