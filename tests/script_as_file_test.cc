// A file packed --as-file: Regina is handed the executable's own path and
// reads the script from memory there. A script that reads its own file,
// under any of its names, reads its source as under regina; a mode that
// writes and a child process meet the real file, as in the in-storage
// form.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/tool_test_support.h"

namespace {

// Who says what a case should print.
enum class Oracle {
  REGINA,      // regina running the script from its file
  IN_STORAGE,  // the same script packed in the default form
};

struct Case {
  const char* name;
  const char* script;  // runs in its own folder, as the file "prog"
  Oracle oracle;
};

const Case CASES[] = {
    {"PARSE SOURCE, LINES, CHARS and CHARIN of its own file",
     "parse source os how me\n"
     "say os how me\n"
     "say lines(me, 'c') chars(me)\n"
     "say charin(me, 1, 10)\n"
     "say c2x(charin(me))\n"
     "return 0\n",
     Oracle::REGINA},
    {"its own file under a relative name and under a link",
     "say linein('prog', 1)\n"
     "say linein('./link', 2)\n"
     "say lines('link', 'c')\n"
     "return 0\n",
     Oracle::REGINA},
    {"a child process reads the real file",
     "parse source . . me\n"
     "address cmd 'od -An -tx1 -N4' me\n"
     "return 0\n",
     Oracle::IN_STORAGE},
    {"a mode that writes meets the real file",
     "parse source . . me\n"
     "say stream(me, 'c', 'open write')\n"
     "say stream(me, 'c', 'open both')\n"
     "return 0\n",
     Oracle::IN_STORAGE},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Runs "prog" in folder, which also holds "link" to it; its path reads
// PROGRAM in the output.
RunResult RunInFolder(const std::string& folder, const std::vector<std::string>& command) {
  EXPECT_EQ(symlink("prog", (folder + "/link").c_str()), 0);
  std::vector<std::string> argv = {"/usr/bin/env", "-C", folder};
  argv.insert(argv.end(), command.begin(), command.end());
  RunResult run = RunProgram(argv);
  run.out = Replace(run.out, folder + "/prog", "PROGRAM");
  run.err = Replace(run.err, folder + "/prog", "PROGRAM");
  return run;
}

RunResult RunPacked(const std::string& dir, const Case& c, const std::vector<std::string>& flags) {
  std::string folder = dir + "/packed" + std::to_string(flags.size());
  mkdir(folder.c_str(), 0755);
  WriteFile(dir + "/prog.rex", c.script);
  std::vector<std::string> pack = {"pack", dir + "/prog.rex", "-o", folder + "/prog"};
  pack.insert(pack.end(), flags.begin(), flags.end());
  RunResult packing = RunTool(pack);
  EXPECT_EQ(packing.exitStatus, 0) << packing.err;
  return RunInFolder(folder, {folder + "/prog"});
}

TEST(ScriptAsFile, ItsOwnFileIsItsSourceAndEverythingElseTheRealFile) {
  for (bool shared : {false, true}) {
    for (const Case& c : CASES) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
      std::string dir = TempDir();
      std::vector<std::string> flags = {"--as-file"};
      if (shared)
        flags.push_back("--shared");
      RunResult asFile = RunPacked(dir, c, flags);
      RunResult expected;
      if (c.oracle == Oracle::REGINA) {
        std::string folder = dir + "/regina";
        mkdir(folder.c_str(), 0755);
        WriteFile(folder + "/prog", c.script);
        expected = RunInFolder(folder, {"/usr/bin/regina", folder + "/prog"});
      } else {
        expected = RunPacked(
            dir, c, shared ? std::vector<std::string>{"--shared"} : std::vector<std::string>{});
      }
      EXPECT_EQ(asFile.out, expected.out);
      EXPECT_EQ(asFile.err, expected.err);
      EXPECT_EQ(asFile.exitStatus, expected.exitStatus);
      EXPECT_NE(expected.out, "");  // each case prints what it found
    }
  }
}

// The form is recorded in the header: inspect shows it, pack refuses it
// with a tokenised image, which Regina takes from storage only.
TEST(ScriptAsFile, InspectShowsTheFormAndPackRefusesItForAnImage) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", "return 5\n");
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/file", "--as-file"}).exitStatus, 0);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/storage"}).exitStatus, 0);
  EXPECT_EQ(ReportFields(RunTool({"inspect", dir + "/file"}).out)["handed to Regina"],
            "as a file read from memory (--as-file)");
  EXPECT_EQ(ReportFields(RunTool({"inspect", dir + "/storage"}).out)["handed to Regina"],
            "in storage");
  EXPECT_EQ(RunProgram({dir + "/file"}).exitStatus, 5);

  for (auto order : {std::vector<std::string>{"--as-file", "--tokenised"},
                     std::vector<std::string>{"--tokenized", "--as-file"}}) {
    std::vector<std::string> args = {"pack", dir + "/s.rex", "-o", dir + "/image"};
    args.insert(args.end(), order.begin(), order.end());
    RunResult run = RunTool(args);
    EXPECT_EQ(run.exitStatus, 2) << order[0];
    EXPECT_EQ(run.err,
              "keldoran: --tokenised and --as-file cannot be given together (try 'keldoran pack "
              "--help')\n");
    EXPECT_FALSE(FileExists(dir + "/image"));
  }
}

}  // namespace
