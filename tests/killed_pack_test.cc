// A pack killed outright (SIGKILL, which no handler sees) while it writes
// its output leaves nothing behind: the new file has no name until it is
// finished, and the old output stays as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

#include "tests/tool_test_support.h"

extern char** environ;

namespace {

// Whether pid holds a file open for writing inside folder.
bool WritesInto(pid_t pid, const std::string& folder) {
  std::error_code ec;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with(folder + "/") && !target.ends_with("/large.rex"))
      return true;
  }
  return false;
}

TEST(KilledPack, SigkillWhileWritingLeavesNothingBehind) {
  std::string dir = TempDir();
  // A large plain output, so that the write and its flush take a while.
  std::string text;
  for (int i = 0; i < 300000; ++i)
    text += "say 'line " + std::to_string(i) + " of a script that is long'\n";
  WriteFile(dir + "/large.rex", text);
  WriteFile(dir + "/out", "old output");
  std::vector<std::string> before = FolderEntries(dir);

  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    std::vector<std::string> words = {PackerPath(), "pack", dir + "/large.rex",
                                      "--plain",    "-o",   dir + "/out"};
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t tool = -1;
    ASSERT_EQ(posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (waitpid(tool, &status, WNOHANG) == 0) {
      if (WritesInto(tool, dir)) {
        kill(tool, SIGKILL);
        waitpid(tool, &status, 0);
        caught = WIFSIGNALED(status);
        break;
      }
    }
    // Killed or not, nothing but the outputs may be in the folder.
    EXPECT_EQ(FolderEntries(dir), before);
    if (caught) {
      EXPECT_EQ(ReadFile(dir + "/out"), Bytes("old output"));
    }
  }
  EXPECT_TRUE(caught) << "the pack was never seen writing";
}

}  // namespace
