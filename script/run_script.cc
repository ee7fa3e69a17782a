#include <rexxsaa.h>
#include <cstring>

#include "script/script.h"

constexpr uint32_t RESULT_BUFFER_SIZE = 256;

// Element 0 carries source text, element 1 a tokenised image; the one that
// does not carry the script is empty with a null pointer.
static void FillInstorePair(bool isSource, std::span<const uint8_t> script, RXSTRING pair[2]) {
  RXSTRING carried;
  carried.strlength = script.size();
  carried.strptr = const_cast<char*>(reinterpret_cast<const char*>(script.data()));
  RXSTRING empty;
  empty.strlength = 0;
  empty.strptr = nullptr;
  pair[0] = isSource ? carried : empty;
  pair[1] = isSource ? empty : carried;
}

ScriptRun RunScript(ScriptForm form, std::span<const uint8_t> script, const char* programName,
                    const char* argumentTail) {
  ScriptRun run;
  bool isSource = form != ScriptForm::IMAGE;
  // Regina's in-storage path crashes on source text without a clause; run
  // from a file such a program returns nothing, so that is the answer here,
  // in both forms alike.
  if (isSource && !SourceHasClause(script))
    return run;

  RXSTRING argument;
  argument.strlength = strlen(argumentTail);
  argument.strptr = const_cast<char*>(argumentTail);

  // Regina hands a result that does not fit here back in storage of its
  // own, which is never released: the process ends right after.
  static char resultBuffer[RESULT_BUFFER_SIZE];
  RXSTRING result;
  result.strlength = RESULT_BUFFER_SIZE;
  result.strptr = resultBuffer;

  // No pair at all: Regina opens programName and reads the script itself,
  // with no tokenised image made and handed back.
  RXSTRING instore[2];
  FillInstorePair(isSource, script, instore);
  PRXSTRING pair = form == ScriptForm::SOURCE_AS_FILE ? nullptr : instore;

  SHORT returnCode = 0;  // never read: the status comes from the result
  APIRET rc =
      RexxStart(1, &argument, programName, pair, "CMD", RXCOMMAND, nullptr, &returnCode, &result);
  if (rc != 0) {
    run.end = ScriptEnd::REXX_FAILED;
    return run;
  }
  if (result.strptr == nullptr)
    return run;

  const char* nul = static_cast<const char*>(memchr(result.strptr, '\0', result.strlength));
  run.result = std::string_view(
      result.strptr, nul != nullptr ? static_cast<size_t>(nul - result.strptr) : result.strlength);
  run.end = ConvertResult(result.strptr, result.strlength, &run.status)
                ? ScriptEnd::RESULT
                : ScriptEnd::RESULT_REJECTED;
  return run;
}
