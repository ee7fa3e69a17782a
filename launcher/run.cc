#include "launcher/launcher.h"
#include "payload/payload.h"
#include "platform/platform.h"
#include "script/script.h"

int32_t RunEmbeddedScript(int32_t callerVersion) {
  UseLocalNameServices();
  PrepareHeap();
  const char* exePath = nullptr;
  const char* argumentTail = nullptr;
  LocateSelf(&exePath, &argumentTail);

  if (callerVersion != LAUNCHER_INTERFACE_VERSION)
    FatalError(FATAL_VERSION, MSG_VERSION, exePath, callerVersion, LAUNCHER_INTERFACE_VERSION);

  PayloadHeader header;
  uint8_t* script = nullptr;
  uint32_t scriptLength = 0;
  LoadPayload(&header, &script, &scriptLength, exePath);

  return RunScript(&header, script, scriptLength, exePath, argumentTail);
}

int32_t LauncherMain() {
  return RunEmbeddedScript(LAUNCHER_INTERFACE_VERSION);
}
