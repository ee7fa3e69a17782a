// The launcher's spine: the run, self-location and fatal errors.
#pragma once

#include <cstdint>

constexpr int32_t LAUNCHER_INTERFACE_VERSION = 2;

// Exit statuses of the launcher's own failures. 1012 and 1017 end a run
// without a message; every other code is reported through FatalError.
enum : int32_t {
  FATAL_INVALID_RC = 1000,
  FATAL_INFO_BLOCKS = 1001,
  FATAL_VERSION = 1002,
  FATAL_ALLOCATE = 1003,
  FATAL_SEEK = 1004,
  FATAL_OPEN = 1005,
  FATAL_READ_OLD_HEADER = 1006,
  FATAL_READ_NEW_HEADER = 1007,
  FATAL_FIND_OLD_HEADER = 1008,
  FATAL_FIND_NEW_HEADER = 1009,
  FATAL_NO_CODE = 1010,
  FATAL_READ_CODE = 1011,
  EXIT_REXX_FAILED = 1012,
  FATAL_READ_PAYLOAD_HEADER = 1013,
  FATAL_FIND_PAYLOAD_HEADER = 1014,
  FATAL_CORRUPT = 1015,
  FATAL_DECOMPRESS = 1016,
  EXIT_NO_RESULT = 1017,
};

// The message of each code. They are macros so that every call of FatalError
// passes a literal that the compiler checks against its arguments.
// The result is counted, not NUL-terminated, so its length travels with it.
#define MSG_INVALID_RC "Invalid Rexx Rc=\"%.*s\""
#define MSG_INFO_BLOCKS "DosGetInfoBlocks() failed, Rc=%lu"
#define MSG_VERSION "Rexx EXE (%s) needs recompile (EXEver=%d, DLLver=%d)"
#define MSG_ALLOCATE "Allocate(%lu) for rexx code failed (%s)"
#define MSG_SEEK_NEW_HEADER "Can't seek to NEW EXE header (offset 0x%04lX in %s)"
#define MSG_SEEK_CODE "Can't seek to start of rexx code (offset 0x%04lX in %s)"
#define MSG_OPEN "Can't open \"%s\""
#define MSG_READ_OLD_HEADER "Can't read OLD exe header (%s)"
#define MSG_READ_NEW_HEADER "Can't read NEW exe header (%s)"
#define MSG_FIND_OLD_HEADER "Can't find OLD exe header (%s)"
#define MSG_FIND_NEW_HEADER "Can't find new exe header (%s)"
#define MSG_NO_CODE "No rexx code (%s)"
// The two counts are unsigned 32-bit: %lu keeps a storedLength of 2^31 or
// more from printing as a negative number; below that it reads as %d would.
#define MSG_READ_CODE "Read %lu/%lu bytes of rexx code at 0x%04lX (%s)\n"
#define MSG_READ_PAYLOAD_HEADER "Can't read C5$ header (%s)"
#define MSG_FIND_PAYLOAD_HEADER "Can't find C5$ header (%s)"
#define MSG_CORRUPT "Runtime Corruption Detected"
#define MSG_DECOMPRESS "Decompress of rexx code failed (CompressRc=%d)"

// Writes "KELDORAN(code): ", the message and "\a\n" to standard error and
// ends the process with the code. Never returns.
[[noreturn]] void FatalError(int32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The one way the process ends on a failure: exit() in the launcher. Tests
// link their own, which hands the status back to the test instead.
[[noreturn]] void EndProcess(int32_t status);

// Sets exePath and argumentTail, both pointing into the environment area.
void LocateSelf(const char** exePath, const char** argumentTail);

// One run: locate, check the version, load the payload, run the script.
// Returns the exit status.
int32_t RunEmbeddedScript(int32_t callerVersion);

int32_t LauncherMain();
