// keldoran-bench-start ROUNDS WARMUP COMMAND...
//
// Times whole processes from outside: each COMMAND (one string, split at
// blanks, looked up in PATH and run without a shell, standard streams on
// /dev/null) is started
// once per round, the commands taking turns in an order that rotates from
// round to round, so that a machine whose speed drifts slows all of them
// alike. WARMUP rounds are run first and not counted. For each command one
// line follows on standard output:
//   MEDIAN_MS MIN_MS MAX_MS FAILED_RUNS COMMAND (separated by tabs)
// where the times are wall-clock milliseconds from the start of the spawn
// to the end of the wait.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string text;
  std::vector<std::string> words;
  std::vector<double> millis;
  int failed = 0;
};

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs the command once; returns its wall time in ms, or -1 when it could
// not be started or did not exit with 0.
double RunOnce(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  double start = Now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  double elapsed = Now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s ROUNDS WARMUP COMMAND...\n", argv[0]);
    return 2;
  }
  int rounds = atoi(argv[1]), warmup = atoi(argv[2]);
  std::vector<Command> commands;
  for (int i = 3; i < argc; ++i) {
    Command command;
    command.text = argv[i];
    std::istringstream words(command.text);
    for (std::string word; words >> word;)
      command.words.push_back(word);
    if (command.words.empty()) {
      fprintf(stderr, "empty command\n");
      return 2;
    }
    commands.push_back(command);
  }

  size_t count = commands.size();
  for (int round = 0; round < warmup + rounds; ++round) {
    for (size_t turn = 0; turn < count; ++turn) {
      Command& command = commands[(turn + static_cast<size_t>(round)) % count];
      double millis = RunOnce(command);
      if (round < warmup)
        continue;
      if (millis < 0)
        ++command.failed;
      else
        command.millis.push_back(millis);
    }
  }

  for (const Command& command : commands) {
    double low = command.millis.empty()
                     ? 0
                     : *std::min_element(command.millis.begin(), command.millis.end());
    double high = command.millis.empty()
                      ? 0
                      : *std::max_element(command.millis.begin(), command.millis.end());
    printf("%.3f\t%.3f\t%.3f\t%d\t%s\n", Median(command.millis), low, high, command.failed,
           command.text.c_str());
  }
  return 0;
}
