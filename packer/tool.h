// The packaging tool, keldoran: its command line, the pack and inspect
// commands and the file work beneath them. The container itself is built by
// the writer library (packer.h); this is everything around it.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Exit statuses of the tool.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The code form that --tokenised writes. The launcher takes every value but
// CODE_FORM_SOURCE as a tokenised image; the tool always writes this one.
constexpr uint32_t CODE_FORM_TOKENISED = 1;

// Payload lengths are 32-bit and container positions signed 32-bit: the
// tool packs nothing larger.
constexpr uint64_t MAX_SCRIPT_SIZE = 0x7FFFFFFF;
// A launcher is a few megabytes; this only keeps a wrong file from being
// read into memory whole.
constexpr uint64_t MAX_LAUNCHER_SIZE = 1u << 30;

constexpr char LAUNCHER_NAME[] = "keldoran-launcher";
constexpr char TOOL_NAME[] = "keldoran";

enum class Action { HELP, VERSION, PACK, INSPECT };

// What the command line asked for.
struct ToolCommand {
  std::string name;  // "pack", "inspect", or empty for the tool itself
  Action action = Action::HELP;
  std::string scriptPath;    // pack
  std::string outputPath;    // pack; empty: the default next to the caller
  std::string launcherPath;  // pack; empty: found next to the tool
  std::string target;        // pack; empty: the launcher of this machine
  bool plain = false;        // pack
  bool tokenised = false;    // pack
  std::string inspectPath;   // inspect
};

// A file as the file system knows it, whatever name reached it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the arguments after the program name. False on a usage error, with
// a one-line description in *error.
bool ParseCommandLine(std::span<char* const> args, ToolCommand* command, std::string* error);

// Help of the tool (empty name) or of a command, and the version, on
// standard output.
void PrintHelp(const std::string& commandName);
void PrintVersion();

// Writes "keldoran: ", the message and a line feed to standard error and
// returns EXIT_FAILED.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

int RunPack(const ToolCommand& command);
int RunInspect(const std::string& path);

// The script's name without its folder and extension, for the current
// folder; empty when nothing is left.
std::string DefaultOutputPath(const std::string& scriptPath);

// Reads a whole file of at most limit bytes. False with the reason in *error.
bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* identity, std::string* error);

// The launcher's ELF image: its bytes up to where its container begins. A
// file without an ELF image followed by a container is refused.
bool ReadLauncherImage(const std::string& path, std::vector<uint8_t>* image, FileIdentity* identity,
                       std::string* error);

// The running tool's own file, from /proc/self/exe.
bool ToolPath(std::string* path, std::string* error);

// keldoran-launcher next to the tool, else in the installed libexec folder
// relative to the tool's folder (KELDORAN_LAUNCHER_FROM_TOOL).
bool FindLauncher(const std::string& toolPath, std::string* launcherPath, std::string* error);

// The targets whose launchers this tool has (targets/NAME next to the tool,
// or NAME in the installed launcher's folder), sorted.
std::vector<std::string> InstalledTargets(const std::string& toolPath);

// The launcher of one of those targets; false when it has none.
bool FindTargetLauncher(const std::string& toolPath, const std::string& target,
                        std::string* launcherPath);

// What an ELF file is built for, from its header.
struct ElfKind {
  std::string name;   // "x86-64", "aarch64", "armhf", "s390x", "ppc64el", "i686", ...
  bool wide = false;  // 64-bit
  bool bigEndian = false;
};

// False when the bytes do not begin with an ELF header.
bool ElfArchitecture(std::span<const uint8_t> file, ElfKind* kind);

// "s390x (ELF 64-bit big-endian)".
std::string DescribeElf(const ElfKind& kind);

// Checks the source with Regina without running it (one tokenise-only
// RexxStart) and hands back Regina's tokenised image. On a syntax error
// Regina writes its own message to standard error and *rexxRc is its
// negative return value. Regina allows one RexxStart per process, so call
// this at most once.
bool TokeniseScript(std::span<const uint8_t> source, const std::string& programName,
                    std::vector<uint8_t>* image, long* rexxRc);

// The version string of the Regina that made a tokenised image, from the
// image's header; false when the bytes are not such an image.
bool ImageInterpreterVersion(std::span<const uint8_t> image, std::string* version);

// Writes the bytes to a new file beside path, mode 0755, flushes it to disk
// and renames it over path: a reader sees the old file or the new one, never
// part of one. On failure, an interrupting signal included, the new file is
// removed and path is left as it was.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error);
