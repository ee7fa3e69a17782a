// The launcher's spine: the run, self-location and fatal errors.
#pragma once

#include <cstdint>

#include "payload/payload.h"

constexpr int32_t LAUNCHER_INTERFACE_VERSION = 2;

// Exit statuses of the launcher's own failures; the payload reader's codes
// (1003 to 1011, 1013 to 1016) and their messages are in payload.h. 1012 and
// NO_RESULT_STATUS (1017, payload.h) end a run without a message; every
// other code is reported through FatalError.
enum : int32_t {
  FATAL_INVALID_RC = 1000,
  FATAL_INFO_BLOCKS = 1001,
  FATAL_VERSION = 1002,
  EXIT_REXX_FAILED = 1012,
};

// The messages of those codes. They are macros so that every call of
// FatalError passes a literal that the compiler checks against its
// arguments. The result is counted, not NUL-terminated, so its length
// travels with it.
#define MSG_INVALID_RC "Invalid Rexx Rc=\"%.*s\""
#define MSG_INFO_BLOCKS "DosGetInfoBlocks() failed, Rc=%lu"
#define MSG_VERSION "Rexx EXE (%s) needs recompile (EXEver=%d, DLLver=%d)"

// Writes "KELDORAN(code): ", the message and "\a\n" to standard error and
// ends the process with the code. Never returns.
[[noreturn]] void FatalError(int32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The one way the process ends on a failure: exit() in the launcher. Tests
// link their own, which hands the status back to the test instead.
[[noreturn]] void EndProcess(int32_t status);

// Sets exePath and argumentTail, both pointing into the environment area.
void LocateSelf(const char** exePath, const char** argumentTail);

// Reads, decodes and verifies the payload of exePath into *payload; every
// failure ends the process with the reader's code and message. With
// packedFd, a payload with data files leaves there a descriptor of the
// file (closed on exec) that they are read from; otherwise -1.
void LoadPayload(Payload* payload, const char* exePath, int* packedFd = nullptr);

// Registers what the launcher carries of REXX function packages before the
// script runs: RexxUtil's loaders in the self-contained launcher, nothing in
// the shared one, which loads the installed packages.
void RegisterBuiltInPackages();

// One run: locate, check the version, load the payload, run the script.
// Returns the exit status.
int32_t RunEmbeddedScript(int32_t callerVersion);

int32_t LauncherMain();
