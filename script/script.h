// Every call into Regina REXX: running the decoded script and turning its
// result into the exit status, and the tool's check of a script. Only the
// sources of this folder include <rexxsaa.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a run of the script ended.
enum class ScriptEnd {
  RESULT,           // status holds the converted result
  NO_RESULT,        // the script returned nothing
  REXX_FAILED,      // the interpreter call failed; it has said why itself
  RESULT_REJECTED,  // result holds characters that are not a whole number
};
struct ScriptRun {
  ScriptEnd end = ScriptEnd::NO_RESULT;
  int32_t status = 0;
  // The result as returned, up to a NUL among its characters; it lies in
  // storage that is never released.
  std::string_view result;
};

// How the script reaches Regina: in storage, as source text or as a
// tokenised image; or as the file programName, which Regina opens and reads
// itself (source text only: Regina takes no image from a file).
enum class ScriptForm { SOURCE, IMAGE, SOURCE_AS_FILE };

// Runs the script once with argumentTail as its one argument and
// programName as its name. script is the text in every form: the file
// form hands Regina programName alone, whose fopen must answer the same
// text (platform.h, ServeScriptFile).
ScriptRun RunScript(ScriptForm form, std::span<const uint8_t> script, const char* programName,
                    const char* argumentTail);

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

// Steps *at from the "/*" that opens a comment to just past the "*/" that
// closes it, comments nesting. False, with *at at the end, when the text
// ends first.
bool SkipComment(std::span<const uint8_t> source, size_t* at);

// Whether the source text calls the routine name, as a function (NAME(...))
// or with CALL, as the interpreter reads the text: a name in a comment or a
// string literal, or one that is only mentioned, is not a call. The tool's
// warnings use it; the launcher does not link it.
bool ScriptCalls(std::span<const uint8_t> source, std::string_view name);

// The calls that ScriptCalls finds, each with its arguments: a literal
// string's value; for a plain symbol, the one literal that every
// assignment of it in the text gives it (NAME = 'literal'), or its name in
// upper case (its value) when the text never sets it; nullopt for an
// omitted argument, a symbol set otherwise (PARSE, DO, another value...),
// or any other expression. A call without arguments has none.
std::vector<std::vector<std::optional<std::string>>> ScriptCallArguments(
    std::span<const uint8_t> source, std::string_view name);

// Whether the source text holds a label of that name (in any case), found
// as ScriptCalls finds calls.
bool ScriptHasLabel(std::span<const uint8_t> source, std::string_view name);

// A routine that source text calls: its name as Regina looks it up, a
// symbol's in upper case, a literal string's as written.
struct CalledRoutine {
  std::string name;
  bool literal = false;  // named by a literal string
  bool operator==(const CalledRoutine&) const = default;
};

// Every routine that the text calls in the plain forms of ScriptCalls (a
// literal name in any case), once each, in the order of their first calls;
// calls by a symbol that an internal label of the text answers are left
// out, since a literal name never reaches a label. Built-in functions are
// the caller's to tell apart. CALL ON and CALL OFF are no calls.
std::vector<CalledRoutine> ScriptCalledRoutines(std::span<const uint8_t> source);

// Regina's check of a script without running it: true when it is accepted,
// with the tokenised image that `regina -c` would make; otherwise Regina's
// return code in *rexxRc, after Regina has printed its message. Regina
// allows one RexxStart per process, so the tool runs it in a child process.
// The launcher does not link it.
bool TokeniseScript(std::span<const uint8_t> source, const std::string& programName,
                    std::vector<uint8_t>* image, long* rexxRc);
