#include "tests/rexxutil_oracle.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include "tests/tool_test_support.h"

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shell command that makes the folder afresh, prepares it and runs the
// program in it, with the file input (when given) piped to it, then the
// inspection (when given).
std::string RunCommand(const std::string& folder, const OracleCase& c,
                       const std::vector<std::string>& argv, const std::string& input) {
  std::string command = "rm -rf " + Quoted(folder) + " && mkdir " + Quoted(folder) + " && cd " +
                        Quoted(folder) + " && { " + (c.setup.empty() ? ":" : c.setup) + "\n} && ";
  if (!c.inspect.empty())
    command += "{ ";
  if (!input.empty())
    command += "cat " + Quoted(input) + " | ";
  if (c.inspect.empty())
    command += "exec";
  // Two appends: " " + Quoted(a) makes GCC 12's optimiser warn of an
  // overlapping copy that never happens.
  for (const std::string& a : argv)
    command.append(" ").append(Quoted(a));
  if (!c.inspect.empty())
    command += "\nkd_status=$?\n{ " + c.inspect + "\n}\nexit $kd_status; }";
  return command;
}

// What a run needs: the script and its packed file, the environment, the
// folder to run in and the file that feeds standard input ("" for none).
struct Prepared {
  std::string source, packed, folder, input;
  std::vector<std::string> env;
};

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

Prepared Prepare(const OracleCase& c, const std::vector<std::string>& extraEnv,
                 const std::vector<std::string>& packArgs = {}) {
  Prepared p;
  std::string dir = TempDir();
  p.source = dir + "/prog.rex";
  p.packed = dir + "/prog";
  p.folder = dir + "/work";
  WriteFile(p.source, c.script);
  std::vector<std::string> packCommand = {"pack", p.source, "-o", p.packed};
  packCommand.insert(packCommand.end(), packArgs.begin(), packArgs.end());
  // The tables run a second time with the options that this names, such
  // as --as-file (tests/rexxutil.cmake), words apart.
  if (const char* more = getenv("KELDORAN_ORACLE_PACK_ARGS")) {
    std::istringstream words(more);
    for (std::string word; words >> word;)
      packCommand.push_back(word);
  }
  RunResult pack = RunTool(packCommand);
  if (pack.exitStatus != 0)
    throw std::runtime_error("keldoran pack failed: " + pack.err);
  if (!c.input.empty()) {
    p.input = dir + "/input";
    WriteFile(p.input, c.input);
  }

  for (char** e = environ; *e != nullptr; ++e)
    p.env.push_back(*e);
  for (const std::string& extra : extraEnv) {
    std::erase_if(p.env, [&](const std::string& e) { return NameOf(e) == NameOf(extra); });
    if (extra.find('=') != std::string::npos)
      p.env.push_back(extra);
  }
  return p;
}

void MaskPaths(const Prepared& p, OracleRuns* runs) {
  for (std::string* text :
       {&runs->regina.out, &runs->regina.err, &runs->packed.out, &runs->packed.err}) {
    ReplaceAll(text, p.source, "PROGRAM");
    ReplaceAll(text, p.packed, "PROGRAM");
  }
}

// Runs the shell command on a fresh pseudo-terminal, typing the keys once
// the terminal has left canonical input, until every descriptor of the
// terminal is closed. A run that takes longer than a minute is killed.
RunResult RunOnTerminal(const std::string& command, const std::vector<std::string>& env,
                        const OracleTerminal& terminal) {
  std::vector<char*> args = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                             const_cast<char*>(command.c_str()), nullptr};
  std::vector<char*> envs;
  for (const std::string& e : env)
    envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);

  winsize size = {terminal.rows, terminal.cols, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0)
    throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    execve(args[0], args.data(), envs.data());
    _exit(127);
  }

  RunResult result;
  bool typed = terminal.keys.empty();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    termios mode;
    if (!typed && tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0) {
      for (size_t done = 0; done < terminal.keys.size();) {
        ssize_t put = write(master, terminal.keys.data() + done, terminal.keys.size() - done);
        if (put < 0 && errno != EINTR)
          break;
        done += put > 0 ? static_cast<size_t>(put) : 0;
      }
      typed = true;
    }
    pollfd fd = {master, POLLIN, 0};
    int ready = poll(&fd, 1, typed ? 200 : 2);
    if (ready > 0) {
      char chunk[4096];
      ssize_t got = read(master, chunk, sizeof chunk);
      if (got > 0) {
        result.out.append(chunk, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR)
        continue;
      break;  // EIO: the program and everything it started have let go
    }
    if (ready < 0 && errno != EINTR)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

// The N of the first "Error N running" in a message; -1 when none.
int ErrorNumber(const std::string& message) {
  for (size_t at = 0; (at = message.find("Error ", at)) != std::string::npos; ++at) {
    size_t digits = at + 6, end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9' && end - digits < 4)
      ++end;
    if (end > digits && message.compare(end, 8, " running") == 0)
      return std::stoi(message.substr(digits, end - digits));
  }
  return -1;
}

// The packed side alone, packed with packArgs added; its folder reads as
// folder in the output. Only the sanitizer build calls it.
[[maybe_unused]] RunResult RunPackedOnly(const OracleCase& c,
                                         const std::vector<std::string>& packArgs,
                                         const std::vector<std::string>& extraEnv,
                                         const std::string& folder) {
  Prepared p = Prepare(c, extraEnv, packArgs);
  OracleRuns runs;
  runs.packed = RunProgram({"/bin/sh", "-c", RunCommand(p.folder, c, {p.packed}, p.input)}, &p.env);
  MaskPaths(p, &runs);
  ReplaceAll(&runs.packed.out, p.folder, folder);
  ReplaceAll(&runs.packed.err, p.folder, folder);
  return runs.packed;
}

// In a sanitizer build, the same script packed with the sanitized
// self-contained launcher must do exactly what the file packed with the
// launcher itself did: a report of the sanitizers ends it with another
// status and more on standard error.
void ExpectSameUnderSanitizers(const OracleCase& c, const OracleRuns& runs,
                               const std::vector<std::string>& extraEnv) {
  const RunResult& packed = runs.packed;
#ifdef KELDORAN_SANITIZED_LAUNCHER_PATH
  SCOPED_TRACE("packed with the sanitized launcher");
  RunResult sanitized =
      RunPackedOnly(c, {"--launcher", KELDORAN_SANITIZED_LAUNCHER_PATH}, extraEnv, runs.folder);
  EXPECT_EQ(sanitized.out, packed.out);
  EXPECT_EQ(sanitized.err, packed.err);
  EXPECT_EQ(sanitized.exitStatus, packed.exitStatus);
  EXPECT_EQ(sanitized.signal, packed.signal);
#else
  (void)c, (void)packed, (void)extraEnv;
#endif
}

}  // namespace

OracleRuns RunBoth(const OracleCase& c, const std::vector<std::string>& extraEnv) {
  return RunBothPacked(c, {}, {}, extraEnv);
}

OracleRuns RunBothPacked(const OracleCase& c, const std::vector<std::string>& packArgs,
                         const std::vector<std::string>& runPrefix,
                         const std::vector<std::string>& extraEnv) {
  Prepared p = Prepare(c, extraEnv, packArgs);
  OracleRuns runs;
  runs.folder = p.folder;
  runs.regina = RunProgram(
      {"/bin/sh", "-c", RunCommand(p.folder, c, {"/usr/bin/regina", p.source}, p.input)}, &p.env);
  std::vector<std::string> packedCommand = runPrefix;
  packedCommand.push_back(p.packed);
  runs.packed =
      RunProgram({"/bin/sh", "-c", RunCommand(p.folder, c, packedCommand, p.input)}, &p.env);
  MaskPaths(p, &runs);
  return runs;
}

OracleRuns RunBothOnTerminal(const OracleCase& c, const OracleTerminal& terminal,
                             const std::vector<std::string>& extraEnv) {
  Prepared p = Prepare(c, extraEnv);
  OracleRuns runs;
  runs.folder = p.folder;
  runs.regina =
      RunOnTerminal(RunCommand(p.folder, c, {"/usr/bin/regina", p.source}, ""), p.env, terminal);
  runs.packed = RunOnTerminal(RunCommand(p.folder, c, {p.packed}, ""), p.env, terminal);
  MaskPaths(p, &runs);
  return runs;
}

int PackedStatusFor(const RunResult& regina) {
  int error = ErrorNumber(regina.err);
  if (error >= 0 && regina.exitStatus == Status8(-error))
    return Status8(1012);
  return regina.exitStatus;
}

void ExpectSameAsRegina(const OracleCase& c, const std::vector<std::string>& extraEnv) {
  SCOPED_TRACE(c.name);
  OracleRuns runs = RunBoth(c, extraEnv);
  EXPECT_EQ(runs.packed.out, runs.regina.out);
  EXPECT_EQ(runs.packed.err, runs.regina.err);
  EXPECT_EQ(runs.packed.exitStatus, PackedStatusFor(runs.regina));
  EXPECT_EQ(runs.packed.signal, 0);
  ExpectSameUnderSanitizers(c, runs, extraEnv);
}

void ExpectSameAsReginaOnTerminal(const OracleCase& c, const OracleTerminal& terminal,
                                  const std::vector<std::string>& extraEnv) {
  SCOPED_TRACE(c.name);
  OracleRuns runs = RunBothOnTerminal(c, terminal, extraEnv);
  EXPECT_EQ(runs.packed.out, runs.regina.out);
  // On the terminal the error messages are in out.
  RunResult asRegina = runs.regina;
  asRegina.err = runs.regina.out;
  EXPECT_EQ(runs.packed.exitStatus, PackedStatusFor(asRegina));
  EXPECT_EQ(runs.packed.signal, 0);
#ifdef KELDORAN_SANITIZED_LAUNCHER_PATH
  SCOPED_TRACE("packed with the sanitized launcher");
  Prepared p = Prepare(c, extraEnv, {"--launcher", KELDORAN_SANITIZED_LAUNCHER_PATH});
  OracleRuns sanitized;
  sanitized.packed = RunOnTerminal(RunCommand(p.folder, c, {p.packed}, ""), p.env, terminal);
  MaskPaths(p, &sanitized);
  ReplaceAll(&sanitized.packed.out, p.folder, runs.folder);
  EXPECT_EQ(sanitized.packed.out, runs.packed.out);
  EXPECT_EQ(sanitized.packed.exitStatus, runs.packed.exitStatus);
  EXPECT_EQ(sanitized.packed.signal, 0);
#endif
}

std::string ScriptWithTry(const std::string& body, const std::string& exposed) {
  return std::string(LOAD_REXXUTIL) + body +
         "exit 0\n"
         "try: procedure expose " +
         exposed +
         "\n"
         "  signal on syntax name tryFailed\n"
         "  interpret 'r =' arg(1)\n"
         "  say arg(1) '->' r\n"
         "  return\n"
         "tryFailed:\n"
         "  say arg(1) '-> error' rc\n"
         "  return\n";
}
