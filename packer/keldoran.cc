// keldoran: makes a REXX script into one executable (pack) and shows what a
// packed executable carries (inspect).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packer/tool.h"

static int Perform(const ToolCommand& command) {
  switch (command.action) {
    case Action::HELP:
      PrintHelp(command.name);
      return EXIT_DONE;
    case Action::VERSION:
      PrintVersion();
      return EXIT_DONE;
    case Action::PACK:
      return RunPack(command);
    case Action::INSPECT:
      return RunInspect(command.inspectPath);
  }
  return EXIT_FAILED;
}

int main(int argc, char** argv) {
  ToolCommand command;
  std::string error;
  std::span<char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  if (!ParseCommandLine(args, &command, &error)) {
    fprintf(stderr, "%s: %s\n", TOOL_NAME, error.c_str());
    return EXIT_USAGE;
  }
  int status = Perform(command);
  // What was shown must have reached its reader for the command to count as done.
  if (fflush(stdout) != 0 && status == EXIT_DONE)
    return Fail("cannot write to standard output: %s", strerror(errno));
  return status;
}
