// The packaging tool, keldoran: what its front end (keldoran.cc), its
// commands (pack.cc, inspect.cc) and the file writing beneath them share.
// The container itself is built by the writer in payload/ (payload.h).
#pragma once

#include <sys/types.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payload/elf.h"
#include "payload/payload.h"

// Payload lengths are 32-bit and container positions signed 32-bit: the
// tool packs no script larger.
constexpr uint64_t MAX_SCRIPT_SIZE = 0x7FFFFFFF;

// Exit statuses of the tool.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The launcher's file name, in a build folder and an installed tree alike.
constexpr char LAUNCHER_NAME[] = "keldoran-launcher";

// What keldoran pack is asked to do.
struct PackRequest {
  std::string scriptPath;
  std::vector<std::string> routinePaths;  // the script's external routines
  std::vector<std::string> dataPaths;     // --data: files and folders the script reads
  std::string outputPath;                 // empty: the default next to the caller
  std::string launcherPath;               // empty: found next to the tool
  bool plain = false;
  bool tokenised = false;
  bool asFile = false;  // the script handed to Regina as a file (PAYLOAD_FLAG_AS_FILE)
  bool shared = false;  // the launcher found is the shared one
  uint32_t noResultStatus = NO_RESULT_STATUS;
};

// Writes "keldoran: ", the message and a line feed to standard error and
// returns EXIT_FAILED.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "keldoran: warning: ", the message and a line feed to standard error.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What keldoran extract is asked to do.
struct ExtractRequest {
  std::string packedPath;
  std::string outputPath;  // empty: the default in the current folder; "-": standard output
  bool image = false;      // a tokenised image may be written
  std::string folder;      // --folder: the whole program into this folder
};

int RunPack(const PackRequest& request);
int RunInspect(const std::string& path);
int RunExtract(const ExtractRequest& request);

// A routine file given to keldoran pack.
struct PackedRoutine {
  std::string path;
  std::string name;  // its file name, which Regina opens
  std::vector<uint8_t> text;
};

// Reads the routine files and checks their names: regular files, no two of
// one name or of names that differ only in case, none named like the
// output, none being the script or named like it in any case. EXIT_DONE,
// or the failure reported.
int ReadRoutineFiles(const std::vector<std::string>& paths, const std::string& scriptPath,
                     const std::string& outputPath, std::vector<PackedRoutine>* routines);

// A path's last part, the file's name.
std::string FileName(const std::string& path);

// Warns about each routine that the script or a packed routine calls, that
// is not packed, and whose file lies beside the script, found as a packed
// file finds its routines (RoutineSuffixes, MatchName): with the command
// that packs it. REGINA_SUFFIXES is taken from the tool's environment.
void WarnAboutRoutinesLeftOut(const PackRequest& request, std::span<const uint8_t> source,
                              std::span<const PackedRoutine> routines);

// Packed --tokenised, warns about each routine that calls the script by
// its name: Regina runs an image only as the main program, so the file
// does not serve the script as a routine.
void WarnAboutScriptCalledInImage(const PackRequest& request,
                                  std::span<const PackedRoutine> routines);

// How a call finds a routine's file (routine_search.cc). A name without a
// dot is tried as it is, then with each suffix in turn; a name with a dot
// only as it is. The suffixes are those of REGINA_SUFFIXES (reginaSuffixes,
// null when unset: split at white space, commas, colons and dots, each
// given a dot), then .rexx, .rex, .cmd and .rx, as Regina tries them.
std::vector<std::string> RoutineSuffixes(const char* reginaSuffixes);
std::vector<std::string> TriedNames(const std::string& name, std::span<const std::string> suffixes);

// Whether two file names are alike but for the case of ASCII letters.
bool SameNameButForCase(std::string_view one, std::string_view other);

// Which of names a tried name opens in a packed file: the one of that very
// name, else one that differs only in case; std::string::npos for none.
size_t MatchName(std::span<const std::string> names, std::string_view tried);
// A data file given to keldoran pack (--data), or found in a folder given.
struct PackedData {
  std::string path;
  std::string name;  // relative to the script's folder, "/" between parts
  std::vector<uint8_t> bytes;
};

// Reads the data files and folders (each folder whole, its files in the
// order of their names) and names each file relative to the script's
// folder. Refused: a name that would be absolute or climb out of that
// folder, two files of one name, anything but a regular file or a folder,
// and the output itself. EXIT_DONE, or the failure reported.
int ReadDataFiles(const std::vector<std::string>& paths, const std::string& scriptPath,
                  const std::string& outputPath, std::vector<PackedData>* files);

// Warns about each file that the script names as a literal in LINEIN,
// LINES, CHARIN, CHARS, LINEOUT or STREAM, that lies beside it and that is
// not packed, with the option that packs it.
void WarnAboutDataLeftOut(const PackRequest& request, std::span<const uint8_t> source,
                          std::span<const PackedData> files);

// The file and process helpers (files.cc).

// The folder part of a path: "." for a bare name, "/" for the root's files.
std::string FolderOf(const std::string& path);

// Writes or reads all of the bytes, going on after an interruption; false
// when the file ends first or fails (errno then says why).
bool WriteAll(int fd, std::span<const uint8_t> bytes);
bool ReadAll(int fd, std::span<uint8_t> bytes);

// A file as the file system knows it, whatever name reached it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads a whole file of at most limit bytes. False with the reason in *error.
// With nulAt, a NUL byte stops the read at once (a pipe or /dev/zero is not
// read further): false, with its offset in *nulAt.
bool ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* identity, std::string* error, uint64_t* nulAt = nullptr);

// Whether path leads to a regular file; whether it leads to that very file;
// whether two names lead to one file.
bool IsRegularFile(const std::string& path);
bool IsFile(const std::string& path, const FileIdentity& identity);
bool SameFile(const std::string& one, const std::string& other);

// The running tool's own file, from /proc/self/exe. False with the reason.
bool ToolPath(std::string* path, std::string* error);

// The tool's handlers for signals that end it (signal_guard.cc). A guard
// keeps the handlers it replaced; releasing it puts them back, and a handler
// ends by handing its signal on to the one it replaced, so guards may nest.
constexpr size_t MAX_GUARDED_SIGNALS = 4;
struct SignalGuard {
  int signals[MAX_GUARDED_SIGNALS] = {};
  struct sigaction previous[MAX_GUARDED_SIGNALS] = {};
  size_t count = 0;
};

// Installs handler for each of the signals (at most MAX_GUARDED_SIGNALS)
// that is not ignored: one the caller ignores (nohup, a background job)
// stays ignored.
void GuardSignals(std::span<const int> signals, void (*handler)(int), SignalGuard* guard);

// Puts back the handlers that GuardSignals replaced.
void ReleaseSignals(SignalGuard* guard);

// Blocks (SIG_BLOCK) or unblocks (SIG_UNBLOCK) the signals.
void HoldSignals(std::span<const int> signals, int how);

// For the end of a guard's handler: puts back the handler that the guard
// replaced for this signal and raises it again, which reaches that handler
// (or the default action) once the running handler returns.
void PassSignalOn(int signal, const SignalGuard& guard);

// The targets whose launchers this tool has (targets/NAME next to the tool
// in a build folder, NAME in the installed launcher's folder), sorted.
std::vector<std::string> InstalledTargets(const std::string& toolPath);

// The launcher of one of those targets; false when it has none.
bool FindTargetLauncher(const std::string& toolPath, const std::string& target,
                        std::string* launcherPath);

// A packed file as the launcher reads it (ReadPayload), with what its ELF
// image says: the architecture, and whether it asks for a program
// interpreter (the shared launcher).
struct PackedFile {
  Payload payload;
  bool elf = false;  // kind holds the architecture
  ElfKind kind;
  bool shared = false;
};

// Reads a packed file for inspect and extract. EXIT_DONE with the verified
// script; otherwise the status to end with, after the launcher's own
// message for a damaged file (its code is the status, which the shell sees
// modulo 256) or the tool's for lengths that keldoran never writes.
int ReadPackedFile(const std::string& path, PackedFile* packed);

// A name from a packed file as the tool prints it: printable ASCII and
// printable UTF-8 characters as they are; a backslash doubled; a line feed,
// tab and carriage return as \n, \t and \r; every other byte (controls,
// DEL, the C1 controls, bytes of no valid UTF-8 character) as \xHH. So a
// name is shown on one line and never reaches the terminal as a control.
std::string ShownName(std::string_view name);

// Writes "keldoran: warning: ..." lines to standard error for calls that
// will not work as the script expects in the file being written: RxFuncAdd
// of a module other than RexxUtil with a self-contained launcher (one
// without a program interpreter), SOURCELINE in a tokenised image.
void WarnAboutScript(const std::string& scriptPath, std::span<const uint8_t> source,
                     bool selfContained, bool tokenised);

// Regina's check of a script and the making of its image (script.h's
// TokeniseScript): true when it is accepted, with the image; otherwise
// Regina's return code in *rexxRc.
using TokeniseFunction = bool (*)(std::span<const uint8_t> source, const std::string& programName,
                                  std::vector<uint8_t>* image, long* rexxRc);

// What the check in the child may use. Regina needs some hundred bytes of
// memory for each byte of some scripts, and time to match: without a limit
// a large script takes the machine's memory, and the largest kill Regina.
// memoryMb bounds the child's resident memory (three quarters of the
// machine's by default), cpuSeconds its processor time (CHECK_CPU_SECONDS).
// KELDORAN_CHECK_MEMORY_MB and KELDORAN_CHECK_CPU_SECONDS in the
// environment may lower either, never raise it; the tests use them.
struct CheckLimits {
  uint64_t memoryMb = 0;
  uint64_t cpuSeconds = 0;
};
constexpr uint64_t CHECK_CPU_SECONDS = 600;
CheckLimits ChooseCheckLimits();

// How the check in a child process went. finished: the child handed back
// what tokenise said (accepted, *rexxRc, the image); otherwise which limit
// it reached, the signal that killed it, its early exit status (-1: it
// exited 0 without an answer), its running out of memory, or why it could
// not be started.
struct CheckOutcome {
  bool finished = false;
  bool accepted = false;
  bool memoryLimit = false;  // needed more than limits.memoryMb
  bool cpuLimit = false;     // needed more than limits.cpuSeconds
  int signal = 0;
  int exitStatus = 0;
  bool outOfMemory = false;
  std::string error;
};

// Runs tokenise in a child process, which dies with the tool, and receives
// the image over a pipe; Regina's messages go to the tool's standard error.
CheckOutcome CheckInChild(TokeniseFunction tokenise, std::span<const uint8_t> source,
                          const std::string& programName, const CheckLimits& limits,
                          std::vector<uint8_t>* image, long* rexxRc);

// The file that writing the output path replaces: path itself, or the
// regular file a symlink leads to. False, with the reason, for a name that
// leads to anything but a regular file, or to the running tool itself.
bool ChooseOutputFile(const std::string& path, std::string* target, std::string* error);

// Writes the bytes to a new file beside path, mode less the umask (0777: as
// a linker makes its output; 0666: as an editor makes a text), flushes it to
// disk
// and renames it over path: a reader sees the old file or the new one, never
// part of one. On failure, an interrupting signal included, the new file is
// removed and path is left as it was.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error, uint32_t mode = 0777);
