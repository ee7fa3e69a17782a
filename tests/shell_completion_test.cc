// Completion for bash (packer/completion.bash): the function that bash
// calls on a tab, called here as bash calls it, with COMP_WORDS and
// COMP_CWORD set, in a bash of its own; the candidates it leaves in
// COMPREPLY are compared with what the tool itself says it takes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <set>

#include "tests/tool_test_support.h"

namespace {

using Words = std::vector<std::string>;

// Sources the completion file in a bash without start files, goes to
// folder, sets COMP_WORDS to words and COMP_CWORD to the last word, calls
// the completion function and prints COMPREPLY, one candidate a line.
const char CALL_COMPLETION[] = R"(
source "$1" || exit 9
cd "$2" || exit 9
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_keldoran || exit 9
printf '%s\n' "${COMPREPLY[@]}"
)";

// The candidates for the last of words, sorted.
std::vector<std::string> Complete(const Words& words, const std::string& folder = "/") {
  Words argv = {
      "/bin/bash", "--norc", "--noprofile", "-c", CALL_COMPLETION, "bash", KELDORAN_COMPLETION_FILE,
      folder};
  argv.insert(argv.end(), words.begin(), words.end());
  RunResult run = RunProgram(argv);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end > start)
      lines.push_back(run.out.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string Joined(const Words& words) {
  std::string text;
  for (const std::string& word : words)
    text += "'" + word + "' ";
  return text;
}

// A copy of the built tool in root/bin with a launcher (any file will do
// for --help) for each target in root/libexec/keldoran/TARGET, where an
// installed tool finds them. Returns the tool's path.
std::string InstallWithTargets(const std::string& root, const Words& targets) {
  mkdir((root + "/bin").c_str(), 0755);
  mkdir((root + "/libexec").c_str(), 0755);
  mkdir((root + "/libexec/keldoran").c_str(), 0755);
  WriteFile(root + "/bin/keldoran", ReadFile(PackerPath()), 0755);
  for (const std::string& target : targets) {
    mkdir((root + "/libexec/keldoran/" + target).c_str(), 0755);
    WriteFile(root + "/libexec/keldoran/" + target + "/keldoran-launcher", "launcher", 0755);
  }
  return root + "/bin/keldoran";
}

TEST(ShellCompletion, TheFileRegistersTheFunctionForKeldoran) {
  RunResult run =
      RunProgram({"/bin/bash", "--norc", "--noprofile", "-c",
                  "source \"$1\" && complete -p keldoran", "bash", KELDORAN_COMPLETION_FILE});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "complete -F _keldoran keldoran\n");
}

TEST(ShellCompletion, CommandsAndTheToolsOwnOptions) {
  const std::string tool = PackerPath();
  struct Case {
    Words words;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {{tool, ""}, {"extract", "inspect", "pack"}},
      {{tool, "in"}, {"inspect"}},
      {{tool, "e"}, {"extract"}},
      {{tool, "x"}, {}},
      {{tool, "--"}, {"--help", "--version"}},
      // Nothing follows --help, --version or a word that is no command.
      {{tool, "--help", ""}, {}},
      {{tool, "--version", "-"}, {}},
      {{tool, "unpack", "-"}, {}},
      // A tool that is not there offers nothing, and says nothing.
      {{"/nonexistent/keldoran", ""}, {}},
      {{"/nonexistent/keldoran", "pack", "-"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Complete(c.words), c.candidates) << Joined(c.words);
}

// Each command's options come from its --help: every candidate is one the
// tool takes (its parser does not call it unknown), those its help has
// always named are among them, and another command's are not.
TEST(ShellCompletion, EachCommandsOptionsAreThoseTheToolTakes) {
  const std::string tool = PackerPath();
  struct Case {
    std::string command;
    std::vector<std::string> named;
    std::vector<std::string> foreign;
  };
  const Case cases[] = {
      {"pack",
       {"-o", "--output", "--plain", "--tokenised", "--shared", "--launcher", "--target",
        "--no-result-status", "-h", "--help", "--version"},
       {"--image"}},
      {"inspect", {"-h", "--help", "--version"}, {"-o", "--output", "--image", "--target"}},
      {"extract", {"-o", "--output", "--image", "-h", "--help", "--version"}, {"--target"}},
  };
  std::string dir = TempDir();
  for (const Case& c : cases) {
    std::vector<std::string> offered = Complete({tool, c.command, "-"});
    std::set<std::string> set(offered.begin(), offered.end());
    EXPECT_EQ(set.size(), offered.size()) << c.command << ": an option offered twice";
    for (const std::string& option : c.named)
      EXPECT_TRUE(set.count(option)) << c.command << " " << option;
    for (const std::string& option : c.foreign)
      EXPECT_FALSE(set.count(option)) << c.command << " " << option;
    for (const std::string& option : offered) {
      ASSERT_TRUE(option.starts_with("-")) << option;
      // With a value after it, in case it takes one.
      RunResult run = RunTool({c.command, option, "x"}, dir);
      EXPECT_EQ(run.err.find("has no option"), std::string::npos) << c.command << " " << option;
    }
    // Long options only, once "--" is typed.
    for (const std::string& option : Complete({tool, c.command, "--"}))
      EXPECT_TRUE(option.starts_with("--")) << option;
  }
  EXPECT_EQ(Complete({tool, "pack", "--tok"}), std::vector<std::string>{"--tokenised"});
  EXPECT_EQ(Complete({tool, "extract", "s.rex", "--im"}), std::vector<std::string>{"--image"});
}

// The names --target takes are those that "keldoran pack --help" lists for
// the installation, whichever they are.
TEST(ShellCompletion, TargetNamesAreTheInstalledOnes) {
  const std::string with = InstallWithTargets(TempDir(), {"zz9", "aa1"});
  const std::string without = InstallWithTargets(TempDir(), {});
  const std::vector<std::string> both = {"aa1", "zz9"};
  struct Case {
    Words words;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {{with, "pack", "--target", ""}, both},
      {{with, "pack", "--target", "z"}, {"zz9"}},
      {{with, "pack", "s.rex", "-o", "out", "--target", ""}, both},
      // bash splits "--target=" at the "=" (COMP_WORDBREAKS).
      {{with, "pack", "--target", "=", ""}, both},
      {{with, "pack", "--target", "=", "a"}, {"aa1"}},
      {{with, "pack", "--target", "="}, both},
      // One word, where COMP_WORDBREAKS lacks "=".
      {{with, "pack", "--target=a"}, {"--target=aa1"}},
      {{without, "pack", "--target", ""}, {}},
      {{without, "pack", "--target", "n"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Complete(c.words), c.candidates) << Joined(c.words);
}

// Files where the command line wants a file: the script and its routines,
// the output, the launcher, the file to inspect or extract; none for a
// number; after "--" every word is a file, even one that begins with "-".
TEST(ShellCompletion, FilesWhereFilesAreExpected) {
  const std::string tool = PackerPath();
  std::string dir = TempDir();
  WriteFile(dir + "/script.rex", "return 0\n");
  WriteFile(dir + "/scribe.txt", "x");
  WriteFile(dir + "/-dash.rex", "return 0\n");
  WriteFile(dir + "/other", "x");
  mkdir((dir + "/sub").c_str(), 0755);
  WriteFile(dir + "/sub/inner.rex", "return 0\n");
  const std::vector<std::string> scr = {"scribe.txt", "script.rex"};
  struct Case {
    Words words;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {{tool, "pack", "scr"}, scr},
      {{tool, "pack", "script.rex", "s"}, {"scribe.txt", "script.rex", "sub"}},
      {{tool, "pack", "sub/"}, {"sub/inner.rex"}},
      {{tool, "pack", "script.rex", "-o", "o"}, {"other"}},
      {{tool, "pack", "script.rex", "--output", "=", "o"}, {"other"}},
      {{tool, "pack", "--launcher", "scr"}, scr},
      {{tool, "inspect", "scr"}, scr},
      {{tool, "extract", "--image", "scr"}, scr},
      {{tool, "extract", "script", "-o", "su"}, {"sub"}},
      {{tool, "pack", "--no-result-status", ""}, {}},
      {{tool, "pack", "--no-result-status", "=", ""}, {}},
      // The option's value is a word of its own, even one that looks like
      // an option: here "--target" is the output's name, then the script.
      {{tool, "pack", "-o", "--target", "scr"}, scr},
      {{tool, "pack", "--", "-"}, {"-dash.rex"}},
      {{tool, "pack", "--", "-o", "scr"}, scr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Complete(c.words, dir), c.candidates) << Joined(c.words);
}

// A tool whose help names an option that this file has never heard of:
// it is offered, and so is a file for its value. The help is the only list.
TEST(ShellCompletion, OptionsTheHelpGainsAreOfferedWithNoChangeHere) {
  std::string dir = TempDir();
  std::string tool = dir + "/keldoran";
  WriteFile(tool,
            "#!/bin/sh\n"
            "case $1 in\n"
            "  --help) printf 'Usage: keldoran COMMAND\\n\\nCommands:\\n"
            "  pack SCRIPT    pack it\\n  bundle FILE    new\\n\\n"
            "Options:\\n  -h, --help     help\\n' ;;\n"
            "  pack) printf 'Usage: keldoran pack SCRIPT\\n"
            "      --data FILE      a data file to carry\\n"
            "                       --indented continues the text above\\n"
            "      --as-file        new flag\\n"
            "      --level=LEVEL    a value written with =\\n"
            "      --count N        a number\\n\\nTargets installed here: none\\n' ;;\n"
            "esac\n",
            0755);
  WriteFile(dir + "/data.txt", "x");
  struct Case {
    Words words;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {{tool, ""}, {"bundle", "pack"}},
      {{tool, "pack", "--"}, {"--as-file", "--count", "--data", "--level"}},
      {{tool, "pack", "--data", "da"}, {"data.txt"}},
      {{tool, "pack", "--level", "da"}, {"data.txt"}},
      {{tool, "pack", "--as-file", "da"}, {"data.txt"}},
      {{tool, "pack", "--count", ""}, {}},
      {{tool, "bundle", "-"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Complete(c.words, dir), c.candidates) << Joined(c.words);
}

}  // namespace
