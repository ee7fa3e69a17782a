// The packaging tool, keldoran: what its front end (keldoran.cc), its
// commands (pack.cc, inspect.cc) and the file writing beneath them share.
// The container itself is built by the writer in payload/ (payload.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "payload/payload.h"

// Exit statuses of the tool.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// What keldoran pack is asked to do.
struct PackRequest {
  std::string scriptPath;
  std::string outputPath;    // empty: the default next to the caller
  std::string launcherPath;  // empty: found next to the tool
  bool plain = false;
  bool tokenised = false;
  bool shared = false;  // the launcher found is the shared one
  uint32_t noResultStatus = NO_RESULT_STATUS;
};

// Writes "keldoran: ", the message and a line feed to standard error and
// returns EXIT_FAILED.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

int RunPack(const PackRequest& request);
int RunInspect(const std::string& path);

// Whether an open executable's ELF image asks for a program interpreter, as
// the shared launcher does and the self-contained one does not.
bool HasProgramInterpreter(FILE* file);

// Writes "keldoran: warning: ..." lines to standard error for calls that
// will not work as the script expects in the file being written: RxFuncAdd
// with a self-contained launcher (launcherFile starts with the launcher's
// ELF image), SOURCELINE in a tokenised image.
void WarnAboutScript(const std::string& scriptPath, std::span<const uint8_t> source,
                     std::span<uint8_t> launcherFile, bool tokenised);

// Writes the bytes to a new file beside path, mode 0777 less the umask (as a
// linker makes its output), flushes it to disk
// and renames it over path: a reader sees the old file or the new one, never
// part of one. On failure, an interrupting signal included, the new file is
// removed and path is left as it was.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error);
