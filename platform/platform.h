// Linux stand-ins for the OS/2 services the launcher was written against,
// and the one Linux step that OS/2 had no need of: giving up privileges.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// Thread information block. The launcher never reads it; it exists so that
// DosGetInfoBlocks keeps its shape.
struct TIB {
  void* tib_pexchain;
  void* tib_pstack;
  void* tib_pstacklimit;
  void* tib_ptib2;
  uint32_t tib_version;
  uint32_t tib_ordinal;
};

// Process information block. pib_pchenv addresses the environment area:
//   environment strings, each NUL-terminated ("NAME=value"), none empty
//   one more NUL, ending the list (so no strings at all gives two NULs)
//   the fully qualified path of the executable, NUL-terminated ("/proc/self/exe"
//   when that path is longer than the kernel will spell out)
//   the program name as invoked, NUL-terminated        <- pib_pchcmd
//   the arguments as one string, NUL-terminated, possibly empty
struct PIB {
  uint32_t pib_ulpid;
  uint32_t pib_ulppid;
  uint32_t pib_hmte;
  char* pib_pchcmd;
  char* pib_pchenv;
  uint32_t pib_flstatus;
  uint32_t pib_ultype;
};

// Builds the area once, from environ, /proc/self/exe and /proc/self/cmdline,
// in storage that lives until the process ends. Returns 0, or the errno of
// whatever failed (so the caller reports it with its return code).
uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib);

// fopen(exePath, "rb"), except that when exePath is the path of the running
// executable as its environment area records it, the file is opened through
// /proc/self/exe: that is always the very file that was started, even when
// a new one has since been renamed over the path or the path was removed.
FILE* OpenExecutable(const char* exePath);

// In secure-execution mode (the file is set-user-ID or set-group-ID, or
// carries capabilities) gives up every privilege that the exec granted: the
// real group and user ids become the effective and saved ones, and the
// capability sets are cleared unless the caller is root. Supplementary
// groups stay as the caller had them. Returns 0, or the errno of the step
// that failed; then the privileges may be only partly given up.
int DropGainedPrivileges();

// Makes the lookups of users and groups (getpwuid, getgrgid) read only
// /etc/passwd and /etc/group, whatever /etc/nsswitch.conf names: the
// launcher carries its own C library and cannot load the machine's modules.
// A user known only to a directory service then has no name.
void UseLocalNameServices();

// Grows the heap ahead of the interpreter's start-up and faults its pages in
// one call, which costs less than faulting them one by one.
void PrepareHeap();

// ---- The script's external routines, carried in the executable.
//
// Regina finds an external routine by opening, with fopen, each folder of
// REGINA_MACROS joined with the routine's name and its suffixes, and then
// takes the found file's name from realpath. The launcher makes its own
// path a folder that exists for Regina alone: getenv("REGINA_MACROS")
// answers "FOLDER:" and the caller's value, and fopen("FOLDER/NAME", "r...")
// opens the routine NAME from memory, with a descriptor of its own, so that
// a routine that reads its own file (PARSE SOURCE, LINEIN) reads the
// routine. FOLDER is a file, never a folder on disk, so nothing real is
// shadowed; the process's environment is not changed, and child processes
// see the caller's. The self-contained launcher wraps the three functions
// at link time (ld --wrap, routine_wrap.cc), the shared one defines them in
// the executable (routine_interpose.cc); both call the functions below.

struct RoutineFile {
  std::string_view name;  // a file name without a folder
  std::span<const uint8_t> text;
};

// The routine that a name opens in the served folder: the one of that very
// name, else the one whose name differs from it only in the case of ASCII
// letters, as a folder of OS/2 answers (the tool packs no two routines of
// such names); null for none. A call of Mixed, MIXED or 'mixed' thus finds
// Mixed.CMD through Regina's tries of MIXED.cmd or mixed.cmd.
const RoutineFile* FindRoutineFile(std::span<const RoutineFile> routines, std::string_view name);

// The folder that the routines appear in for the path of the running
// executable: the path itself, or /proc/self/exe where the path holds a
// ":", which would split REGINA_MACROS.
std::string RoutineFolder(const char* exePath);

// From now on serves the routines as files of folder (copied); the texts
// must outlive the process's use of them. No routines: nothing is served.
void ServeRoutineFiles(const std::string& folder, std::span<const RoutineFile> routines);

// What fopen(path, mode) gives in the served folder: *served false for a
// path outside it, or for a mode that writes (the real fopen then answers:
// the folder is a file), or while the folder's path is a folder on disk
// (put there since the program started), which is then read as it is. A
// name that is not a routine fails with ENOENT.
FILE* OpenRoutineFile(const char* path, const char* mode, bool* served);

// realpath for a served routine's path: the path itself, into resolved or,
// when that is null, into storage from malloc. *served false otherwise.
char* RoutineRealPath(const char* path, char* resolved, bool* served);

// A stream of text (not copied) with a descriptor of its own, named name,
// as a file on disk has: Regina's stream functions ask it for its size and
// position. Nothing is written to disk. Null with errno on failure.
FILE* OpenMemoryFile(std::string_view name, std::span<const uint8_t> text, const char* mode);

// realpath's answer for a name that the launcher serves: path, copied into
// resolved (PATH_MAX bytes) or, when that is null, into storage from
// malloc. Null with ENAMETOOLONG when it does not fit PATH_MAX.
char* ServedRealPath(std::string_view path, char* resolved);

// ---- The script handed to Regina as a file (PAYLOAD_FLAG_AS_FILE).
//
// Regina is given the executable's own path as the program to run, with no
// in-storage script, and opens it with fopen: from ServeScriptFile on, an
// fopen that only reads, of that path or of any other name of the running
// executable, opens the script's text from memory instead, so that a
// script that reads its own file (PARSE SOURCE, LINEIN) reads its source,
// as under regina. A mode that writes, and every other process, meet the
// real file. realpath of the path answers the path itself, so that the
// script's name is the one the in-storage call gives it. The wrappers of
// the routines' folder (OpenRoutineFile, RoutineRealPath) ask these first.

// From now on serves text (not copied) as the file at path.
void ServeScriptFile(const char* path, std::span<const uint8_t> text);

// What fopen(path, mode) gives for the served script; *served false for
// anything else, which the caller opens as usual.
FILE* OpenScriptFile(const char* path, const char* mode, bool* served);

// realpath for the served script's path: the path itself, into resolved or
// into storage from malloc. *served false for any other path.
char* ScriptRealPath(const char* path, char* resolved, bool* served);

// What getenv(name) answers while routines are served: for REGINA_MACROS,
// the folder in front of the caller's value (callerValue, null when unset);
// callerValue itself for any other name. The string stays until the next
// call that changes it.
const char* RoutineEnvironmentValue(const char* name, const char* callerValue);

// ---- Empty commands.
//
// Regina starts a command sent to CMD in a child process, which calls
// execvp with the command's words. An empty or blank command has no words:
// the child calls execvp(NULL, {NULL}) and dies of SIGSEGV, which Regina
// reports as RC -11 with a trace line. OS/2's CMD ran nothing for it, and a
// shell (regina's default environment) gives RC 0, so the launcher ends
// that child with status 0 before it starts anything: RC 0, nothing run,
// nothing written. Every other call goes on to the real execvp unchanged.
// The self-contained launcher wraps execvp at link time (command_wrap.cc),
// the shared one defines it in the executable (command_interpose.cc).

// Whether execvp is called for an empty command.
bool IsEmptyCommand(const char* file, char* const argv[]);

// Ends the child that would run the empty command, with status 0.
[[noreturn]] void EndEmptyCommand();
// ---- The script's data files, carried in the executable.
//
// What the disk has is read from the disk, and the package fills the gaps:
// a data file packed under NAME (a path relative to the script's folder)
// answers a name that no file on disk answers, when that name is NAME
// itself (relative, so in the current folder), or NAME in the packed file's
// own folder (the path a script builds from PARSE SOURCE) or in the current
// folder. Regina opens streams with fopen and asks about names with stat
// (__xstat), access and realpath; RexxUtil's SysFileSearch opens with fopen
// or open. The launcher wraps each of them (data_wrap.cc in the
// self-contained launcher, data_interpose.cc in the shared one): the real
// call goes first, and only when it fails with ENOENT or ENOTDIR do the
// functions below answer, for reading only; anything that writes goes to
// the disk. A file is decoded the first time it is opened, into a sealed
// memory file with the packed file's times and read modes, and each open
// gets a descriptor of its own on it; every descriptor is closed on exec,
// so child processes see only the disk.

struct DataFile;  // payload.h

// The folder of the packed file, from its path.
std::string PackedFolder(const char* exePath);

// From now on serves the data files (copied), read from packedFd (the
// packed file, kept open) when opened. A body that does not decode to what
// its entry says when it is opened calls damaged, which must end the
// process: the script never reads a byte of it. No files: nothing is
// served. False when packedFd cannot be asked for its status.
using DataDamageHandler = void (*)();
bool ServeDataFiles(const std::string& exeFolder, int packedFd, std::span<const DataFile> files,
                    DataDamageHandler damaged);

// The fallbacks of the wrappers, given the errno of the real call that
// failed; each sets errno back to it when no data file answers.
// fopen(path, mode): a stream on the file's copy, for a mode that only reads.
FILE* OpenDataStream(const char* path, const char* mode, int diskErrno);
// open(path, flags): a descriptor on the file's copy, for O_RDONLY alone.
int OpenDataDescriptor(const char* path, int flags, int diskErrno);
// stat(path): true with the file's status (its length, the packed file's
// times, owner and read modes).
bool DataFileStatus(const char* path, int diskErrno, struct stat* status);
bool DataFileStatus64(const char* path, int diskErrno, struct stat64* status);
// access(path, how): true for F_OK and R_OK.
bool DataFileAccessible(const char* path, int how, int diskErrno);
// realpath(path): the folder it was found in and the file's name.
char* DataRealPath(const char* path, char* resolved, int diskErrno);
