// Running the decoded script in Regina REXX and turning its result into the
// exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <rexxsaa.h>

#include "payload/payload.h"

constexpr uint32_t RESULT_BUFFER_SIZE = 256;

// Runs the script once with argumentTail as its one argument and returns the
// exit status: the converted result, or EXIT_NO_RESULT. A failed interpreter
// call ends the process with EXIT_REXX_FAILED, a rejected result with
// FATAL_INVALID_RC.
int32_t RunScript(const PayloadHeader* header, const uint8_t* script, uint32_t scriptLength,
                  const char* exePath, const char* argumentTail);

// Element 0 carries source text, element 1 a tokenised image; the one that
// does not carry the script is empty with a null pointer.
void FillInstorePair(uint32_t codeForm, const uint8_t* script, uint32_t scriptLength,
                     RXSTRING pair[2]);

// The result rule: optional white space (HT LF VT FF CR blank), an optional
// sign, one or more digits and nothing after them, saturated at the 32-bit
// limits; or an empty result, which is 0. The characters end at the first
// NUL or after length; nothing beyond is read. Returns whether it accepts.
bool ConvertResult(const char* chars, size_t length, int32_t* value);

// Whether source text holds a clause: false for text that is only blanks,
// line ends, semicolons, closed (nested) comments, "--" line comments,
// commas with nothing after them on their line, a "#!" first line and an
// end-of-file mark as the last byte at the start of a line, up to a NUL,
// which ends the text for the interpreter. Regina crashes on such text, so
// it is never handed over.
bool SourceHasClause(std::span<const uint8_t> source);
