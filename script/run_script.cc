#include "script/script.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "launcher/launcher.h"

void FillInstorePair(uint32_t codeForm, const uint8_t* script, uint32_t scriptLength,
                     RXSTRING pair[2]) {
  RXSTRING carried;
  carried.strlength = scriptLength;
  carried.strptr = const_cast<char*>(reinterpret_cast<const char*>(script));
  RXSTRING empty;
  empty.strlength = 0;
  empty.strptr = nullptr;
  pair[0] = codeForm == CODE_FORM_SOURCE ? carried : empty;
  pair[1] = codeForm == CODE_FORM_SOURCE ? empty : carried;
}

int32_t RunScript(const PayloadHeader* header, const uint8_t* script, uint32_t scriptLength,
                  const char* exePath, const char* argumentTail) {
  RXSTRING argument;
  argument.strlength = strlen(argumentTail);
  argument.strptr = const_cast<char*>(argumentTail);

  char resultBuffer[RESULT_BUFFER_SIZE];
  RXSTRING result;
  result.strlength = RESULT_BUFFER_SIZE;
  result.strptr = resultBuffer;

  RXSTRING instore[2];
  FillInstorePair(header->codeForm, script, scriptLength, instore);

  // Regina's in-storage path crashes on source text without a clause; run
  // from a file such a program returns nothing, so that is the answer here.
  if (header->codeForm == CODE_FORM_SOURCE &&
      !SourceHasClause(std::span<const uint8_t>(script, scriptLength)))
    return EXIT_NO_RESULT;

  SHORT returnCode = 0;  // never read: the status comes from the result
  APIRET rc =
      RexxStart(1, &argument, exePath, instore, "CMD", RXCOMMAND, nullptr, &returnCode, &result);
  if (rc != 0)
    EndProcess(EXIT_REXX_FAILED);
  if (result.strptr == nullptr)
    return EXIT_NO_RESULT;

  // The interpreter's own storage for a long result is never released.
  int32_t status = 0;
  if (!ConvertResult(result.strptr, result.strlength, &status)) {
    const char* nul = static_cast<const char*>(memchr(result.strptr, '\0', result.strlength));
    size_t shown = nul != nullptr ? static_cast<size_t>(nul - result.strptr) : result.strlength;
    FatalError(FATAL_INVALID_RC, MSG_INVALID_RC, static_cast<int>(std::min<size_t>(shown, INT_MAX)),
               result.strptr);
  }
  return status;
}
