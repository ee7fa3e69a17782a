// What the RexxUtil functions share: their table, their arguments and
// result, the caller's variables and stems, and the file return codes.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define INCL_RXSHV
#define INCL_RXFUNC
#include <rexxsaa.h>

// What a handler returns: 0 done, INCORRECT_CALL makes Regina raise error
// 40 ("Incorrect call to routine") in the calling script.
constexpr APIRET CALL_DONE = 0;
constexpr APIRET INCORRECT_CALL = 40;

// One function of the package, under the upper-case name that SysLoadFuncs
// registers.
struct UtilFunction {
  const char* name;
  RexxFunctionHandler* handler;
};

// ---- Arguments. Regina passes an omitted argument in the middle as a
// null string pointer; trailing omitted ones are not passed at all.

// Whether argument i (from 0) was given.
bool ArgGiven(ULONG argc, const RXSTRING argv[], ULONG i);
// Argument i as text; "" when omitted or beyond argc.
std::string_view Arg(ULONG argc, const RXSTRING argv[], ULONG i);
// Argument i upper-cased.
std::string UpperArg(ULONG argc, const RXSTRING argv[], ULONG i);
// C's atoi of argument i: leading blanks, a sign and digits; 0 otherwise.
long AtoiArg(ULONG argc, const RXSTRING argv[], ULONG i);

// ---- The result. Regina hands the function a buffer of 256 bytes; a
// longer result goes into storage from RexxAllocateMemory, which Regina
// frees.
void SetResult(PRXSTRING result, std::string_view text);
void SetResultNumber(PRXSTRING result, long long value);

// ---- The caller's variables, named symbolically: "A.B.1" with B = 'X'
// is A.X.1, as the script itself would write it.

// Fetches a variable; nullopt when it has no value (not set, or dropped).
std::optional<std::string> GetVariable(std::string_view name);
// Sets a variable; false when the name is not a valid symbol.
bool SetVariable(std::string_view name, std::string_view value);
void DropVariable(std::string_view name);

// Every variable of the caller's current procedure level, as names and
// values, in the interpreter's own order.
struct Variable {
  std::string name, value;
};
std::vector<Variable> AllVariables();

// A stem argument as the functions use it: upper-cased, with the final
// "." added when it lacks one.
std::string StemName(std::string_view arg);
// stem.0 read as atoi reads it: missing or not a number is 0.
long StemCount(const std::string& stem);
// A count of elements, taken from stem.0 or an argument, bounded by what
// exists: a count above FEW_ELEMENTS that is larger than the number of
// the caller's variables is cut to the highest index of the stem that has a
// value, since every element past it is only its own name.
constexpr long FEW_ELEMENTS = 65536;
long BoundedCount(const std::string& stem, long count);
// Drops the whole stem, then sets stem.0 to the count and stem.1 to
// stem.n to the values.
void SetStem(const std::string& stem, std::span<const std::string> values);

// ---- Long loops. While a function walks many elements or files, SIGINT
// and SIGTERM are caught here rather than by the interpreter: the loop asks
// Stopped() and ends early, and once the watch ends the signal goes on to
// the interpreter, which halts the script as it halts any loop of its own.
struct SignalWatch {
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  struct sigaction oldInt, oldTerm;
};
// Whether a signal came while a watch was on.
bool Stopped();

// ---- Files.

// The return code that RexxUtil gives for an errno value (ENOENT 2,
// ENOTDIR 3, EPERM/EEXIST/EDQUOT 5, EBUSY 32, ELOOP 36, EINVAL 87,
// ENOSPC/EROFS 108, ENAMETOOLONG 206, anything else 1).
int FileReturnCode(int error);

// The bytes of a regular file, up to the size it had when opened; nullopt
// for anything else (missing, unreadable, a folder, a device or a pipe),
// which is never waited on.
std::optional<std::string> ReadRegularFile(const std::string& path);

// Upper-cases ASCII letters.
std::string Upper(std::string_view text);
