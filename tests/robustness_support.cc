#include "tests/robustness_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "launcher/launcher.h"
#include "payload/writer.h"

extern char** environ;

const char* const SWEEP_SCRIPT =
    "/* the sweeps' script */\n"
    "parse arg tail\n"
    "say 'sweep script ran with [' || tail || ']'\n"
    "return 42\n";

PackedFile PackSweepScript(const StoredForm& form) {
  static std::string image = TokenisedImage(SWEEP_SCRIPT);
  PackedFile packed;
  std::string stored = form.tokenised ? image : SWEEP_SCRIPT;
  packed.script = Bytes(stored);
  std::vector<uint8_t> body;
  uint32_t key = form.scrambled ? ScrambleKeyFor(packed.script) : 0;
  if (!PackPayload(packed.script, form.tokenised ? CODE_FORM_TOKENISED : CODE_FORM_SOURCE, key,
                   NO_RESULT_STATUS, &packed.header, &body, PayloadFlagsFor(form)))
    throw std::runtime_error("PackPayload failed");
  std::vector<uint8_t> container;
  AppendContainer(packed.header, body, &container);
  bool inNote = false;
  if (!PackIntoLauncher(LauncherImage(), container, &packed.bytes, &inNote) || !inNote)
    throw std::runtime_error("PackIntoLauncher failed");
  ContainerNote note;
  bool found = FindContainerNote(ElfReaderOfBytes(packed.bytes), &note);
  // The sweeps name the fields of a 64-bit little-endian image.
  if (!found || !note.wide || note.bigEndian)
    throw std::runtime_error("the packed launcher's note is not where the sweeps look");
  const uint8_t* elf = packed.bytes.data();
  uint64_t shoff = GetLe(elf + 0x28, 8);
  uint64_t names = shoff + GetLe(elf + 0x3E, 2) * GetLe(elf + 0x3A, 2);
  packed.sectionHeaderAt = note.sectionHeaderAt;
  packed.sectionNameAt = GetLe(elf + names + 0x18, 8) + GetLe(elf + note.sectionHeaderAt, 4);
  packed.noteAt = note.noteAt;
  packed.containerStart = note.descAt;
  const uint8_t* mz = packed.bytes.data() + packed.containerStart;
  packed.lfanew = static_cast<uint32_t>(GetLe(mz + MZ_LFANEW_OFFSET, 4));
  packed.payloadOffset = static_cast<uint32_t>(GetLe(mz + packed.lfanew + LX_DEBUG_OFFSET, 4));
  return packed;
}

StartedChild StartChild(const std::vector<std::string>& argv, const std::string& folder) {
  static int serial = 0;
  StartedChild child;
  std::string stem = folder + "/child" + std::to_string(++serial);
  child.outPath = stem + ".out";
  child.errPath = stem + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawn(&child.pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("posix_spawn " + argv[0] + ": " + strerror(rc));
  return child;
}

static std::string TextOf(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

ChildEnd FinishChild(const StartedChild& child) {
  int status = 0;
  rusage usage{};
  while (wait4(child.pid, &status, 0, &usage) < 0)
    if (errno != EINTR)
      throw std::runtime_error(std::string("wait4: ") + strerror(errno));
  ChildEnd end;
  if (WIFEXITED(status))
    end.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    end.signal = WTERMSIG(status);
  end.peakKib = usage.ru_maxrss;
  end.out = TextOf(child.outPath);
  end.err = TextOf(child.errPath);
  unlink(child.outPath.c_str());
  unlink(child.errPath.c_str());
  return end;
}

std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& argvs,
                                  size_t parallel) {
  std::string folder = TempDir();
  if (parallel == 0)
    parallel = argvs.size();
  std::vector<ChildEnd> ends(argvs.size());
  for (size_t first = 0; first < argvs.size(); first += parallel) {
    size_t last = std::min(argvs.size(), first + parallel);
    std::vector<StartedChild> running;
    for (size_t i = first; i < last; ++i)
      running.push_back(StartChild(argvs[i], folder));
    for (size_t i = first; i < last; ++i)
      ends[i] = FinishChild(running[i - first]);
  }
  rmdir(folder.c_str());
  return ends;
}

int32_t LauncherCodeOf(int exitStatus) {
  for (int32_t code = FATAL_INVALID_RC; code <= static_cast<int32_t>(NO_RESULT_STATUS); ++code)
    if (exitStatus >= 0 && Status8(code) == exitStatus)
      return code;
  return 0;
}

std::string JudgeDamagedRun(const ChildEnd& end, const std::string& tail) {
  if (end.signal != 0)
    return "ended by signal " + std::to_string(end.signal) + "; stderr: " + end.err;
  if (end.exitStatus == SWEEP_RESULT) {
    std::string expected = "sweep script ran with [" + tail + "]\n";
    if (end.out != expected || !end.err.empty())
      return "status 42 with output [" + end.out + "] and stderr [" + end.err + "]";
    return "";
  }
  int32_t code = LauncherCodeOf(end.exitStatus);
  if (code == 0)
    return "ended with status " + std::to_string(end.exitStatus) + ", no launcher code";
  if (!end.out.empty())
    return "code " + std::to_string(code) + " after output [" + end.out + "]";
  std::string prefix = "KELDORAN(" + std::to_string(code) + "): ";
  if (code == EXIT_REXX_FAILED || code == static_cast<int32_t>(NO_RESULT_STATUS)) {
    // No message of the launcher's; 1012 leaves Regina's own on stderr.
    if (end.err.find("KELDORAN(") != std::string::npos)
      return "code " + std::to_string(code) + " with a launcher message: " + end.err;
    return "";
  }
  if (end.err.compare(0, prefix.size(), prefix) != 0 || end.err.size() < prefix.size() + 2 ||
      end.err.compare(end.err.size() - 2, 2, "\a\n") != 0)
    return "code " + std::to_string(code) + " with stderr [" + end.err + "]";
  return "";
}

std::vector<ChildEnd> InspectEach(const std::vector<std::string>& paths, size_t parallel) {
  std::vector<std::vector<std::string>> runs;
  for (const std::string& path : paths)
    runs.push_back({KELDORAN_PACKER_PATH, "inspect", path});
  return RunChildren(runs, parallel);
}

std::string JudgeInspectAgreement(const ChildEnd& run, const ChildEnd& inspect) {
  bool readerFailed = run.err.rfind("KELDORAN(", 0) == 0;
  if (readerFailed && (inspect.exitStatus != run.exitStatus || inspect.err != run.err))
    return "the run ended with " + std::to_string(run.exitStatus) + " [" + run.err +
           "], inspect with " + std::to_string(inspect.exitStatus) + " [" + inspect.err + "]";
  if (!readerFailed && (inspect.exitStatus != 0 || !inspect.err.empty()))
    return "the file runs (status " + std::to_string(run.exitStatus) + "), inspect ended with " +
           std::to_string(inspect.exitStatus) + " [" + inspect.err + "]";
  return "";
}
