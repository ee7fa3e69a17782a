#include <fcntl.h>
#include <algorithm>
#include <climits>
#include <vector>

#include "launcher/launcher.h"
#include "platform/platform.h"
#include "script/script.h"

void LoadPayload(Payload* payload, const char* exePath, int* packedFd) {
  FILE* file = OpenExecutable(exePath);
  if (file == nullptr)
    FatalError(FATAL_OPEN, MSG_OPEN, exePath);
  *payload = ReadPayload(file);
  // Data files are read from the file when the script opens them: the
  // very file that was verified, through a descriptor closed on exec.
  if (packedFd != nullptr)
    *packedFd = payload->failure.code == 0 && !payload->dataFiles.empty()
                    ? fcntl(fileno(file), F_DUPFD_CLOEXEC, 0)
                    : -1;
  fclose(file);
  if (payload->failure.code != 0)
    FatalError(payload->failure.code, "%s",
               PayloadFailureMessage(payload->failure, exePath).c_str());
  if (packedFd != nullptr && *packedFd < 0 && !payload->dataFiles.empty())
    FatalError(FATAL_OPEN, MSG_OPEN, exePath);
}

// Regina finds the script's routines in a folder that only it sees, and
// the script itself there under its own name, from the one copy in
// storage. Regina takes a file for source text whatever it holds, and runs
// an image only as the main program: a tokenised script is not served.
static void ServeRoutines(const Payload& payload, const char* exePath) {
  std::vector<RoutineFile> files;
  for (const Routine& routine : payload.routines) {
    if (routine.kind == ROUTINE_KIND_ROUTINE)
      files.push_back({routine.name, routine.text});
    else if (payload.header.codeForm == CODE_FORM_SOURCE)
      files.push_back({routine.name, {payload.script.get(), payload.scriptLength}});
  }
  ServeRoutineFiles(RoutineFolder(exePath), files);
}

// A data file that the script opens and whose body is damaged ends the run
// as damage found before the start does.
[[noreturn]] static void DataFileDamaged() {
  FatalError(FATAL_CORRUPT, MSG_CORRUPT);
}

int32_t RunEmbeddedScript(int32_t callerVersion) {
  if (DropGainedPrivileges() != 0)
    EndProcess(EXIT_REXX_FAILED);  // never run the script with privileges the caller lacks
  UseLocalNameServices();
  PrepareHeap();
  const char* exePath = nullptr;
  const char* argumentTail = nullptr;
  LocateSelf(&exePath, &argumentTail);

  if (callerVersion != LAUNCHER_INTERFACE_VERSION)
    FatalError(FATAL_VERSION, MSG_VERSION, exePath, callerVersion, LAUNCHER_INTERFACE_VERSION);

  // The script lives in this frame until the process ends, which does not
  // unwind it.
  Payload payload;
  int packedFd = -1;
  LoadPayload(&payload, exePath, &packedFd);
  if (!payload.routines.empty())
    ServeRoutines(payload, exePath);
  if (!payload.dataFiles.empty() &&
      !ServeDataFiles(PackedFolder(exePath), packedFd, payload.dataFiles, DataFileDamaged))
    FatalError(FATAL_OPEN, MSG_OPEN, exePath);

  std::span<const uint8_t> script(payload.script.get(), payload.scriptLength);
  ScriptForm form = payload.header.codeForm != CODE_FORM_SOURCE ? ScriptForm::IMAGE
                    : (PayloadFlagsOf(payload.header) & PAYLOAD_FLAG_AS_FILE) != 0
                        ? ScriptForm::SOURCE_AS_FILE
                        : ScriptForm::SOURCE;
  // Regina reads the verified script as the file of this very path.
  if (form == ScriptForm::SOURCE_AS_FILE)
    ServeScriptFile(exePath, script);

  RegisterBuiltInPackages();
  ScriptRun run = RunScript(form, script, exePath, argumentTail);
  switch (run.end) {
    case ScriptEnd::RESULT:
      return run.status;
    case ScriptEnd::NO_RESULT:  // the tool may have stored another status for it
      return HasExtension(payload.header) ? static_cast<int32_t>(payload.header.noResultStatus)
                                          : NO_RESULT_STATUS;
    case ScriptEnd::REXX_FAILED:
      EndProcess(EXIT_REXX_FAILED);  // Regina has said why; nothing of ours
    case ScriptEnd::RESULT_REJECTED:
      break;
  }
  int shown = static_cast<int>(std::min<size_t>(run.result.size(), INT_MAX));
  FatalError(FATAL_INVALID_RC, MSG_INVALID_RC, shown, run.result.data());
}

int32_t LauncherMain() {
  return RunEmbeddedScript(LAUNCHER_INTERFACE_VERSION);
}
