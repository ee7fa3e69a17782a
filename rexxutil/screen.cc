// The screen and keyboard functions: terminal strings from the entry for
// $TERM, written through C's stdout (as SAY writes) and flushed at once.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "rexxutil/groups.h"
#include "rexxutil/keyboard.h"
#include "rexxutil/terminfo.h"
#include "rexxutil/tparm.h"
#include "rexxutil/util.h"

namespace {

// The size reported when nothing tells it.
constexpr int DEFAULT_ROWS = 24, DEFAULT_COLUMNS = 80;

void Write(const std::string& text) {
  fputs(text.c_str(), stdout);
  fflush(stdout);
}

// SysCls(): clears the screen; 1 when the terminal cannot.
APIRET SysCls(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  const TerminalStrings& t = CurrentTerminal();
  if (!t.clearScreen) {
    SetResult(result, "1");
    return CALL_DONE;
  }
  Write(*t.clearScreen);
  SetResult(result, "0");
  return CALL_DONE;
}

// SysCurPos([row, col]): moves the cursor (1,1 is the top left corner).
// The previous position cannot be asked of the terminal: always "0 0".
APIRET SysCurPos(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 0 && argc != 2)
    return INCORRECT_CALL;
  const TerminalStrings& t = CurrentTerminal();
  if (argc == 2 && t.cursorAddress) {
    // As C's int arithmetic on the atoi values, wrapping where the
    // original's overflows (2147483648 is atoi's -2147483648).
    auto zeroBased = [&](ULONG i) {
      return static_cast<int32_t>(static_cast<uint32_t>(AtoiArg(argc, argv, i)) - 1u);
    };
    const int32_t rowThenColumn[] = {zeroBased(0), zeroBased(1)};
    Write(ExpandParameters(*t.cursorAddress, rowThenColumn));
  }
  SetResult(result, "0 0");
  return CALL_DONE;
}

// SysCurState(state): OFF hides the cursor, anything else shows it.
APIRET SysCurState(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  const TerminalStrings& t = CurrentTerminal();
  const std::optional<std::string>& text =
      UpperArg(argc, argv, 0) == "OFF" ? t.cursorInvisible : t.cursorNormal;
  if (text)
    Write(*text);
  SetResult(result, "");
  return CALL_DONE;
}

// SysGetKey([opt [, timeout]]): one key; echoed when opt is omitted or
// ECHO; "" at the end of input or on a timeout.
APIRET SysGetKey(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc > 2)
    return INCORRECT_CALL;
  bool echo = !ArgGiven(argc, argv, 0) || UpperArg(argc, argv, 0) == "ECHO";
  KeyWait wait = ArgGiven(argc, argv, 1) ? ParseKeyWait(Arg(argc, argv, 1)) : KeyWait{};
  std::optional<char> key = ReadKey(echo, wait);
  SetResult(result, key ? std::string(1, *key) : std::string());
  return CALL_DONE;
}

// A positive number from the environment, or fallback.
int SizeFromEnvironment(const char* name, int fallback) {
  const char* text = getenv(name);
  if (text == nullptr)
    return fallback;
  char* end;
  long value = strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= 65535 ? static_cast<int>(value)
                                                                    : fallback;
}

// SysTextScreenSize(): "rows columns" of the terminal on standard input,
// else standard output or error, else $LINES and $COLUMNS, else 24 by 80.
APIRET SysTextScreenSize(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  for (int fd = 0; fd <= 2; ++fd) {
    winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      SetResult(result, std::to_string(size.ws_row) + " " + std::to_string(size.ws_col));
      return CALL_DONE;
    }
  }
  SetResult(result, std::to_string(SizeFromEnvironment("LINES", DEFAULT_ROWS)) + " " +
                        std::to_string(SizeFromEnvironment("COLUMNS", DEFAULT_COLUMNS)));
  return CALL_DONE;
}

// SysTextScreenRead(row, col [, len]): a terminal cannot be read back.
APIRET SysTextScreenRead(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "not implemented");
  return CALL_DONE;
}

const UtilFunction SCREEN_FUNCTIONS[] = {
    {"SYSCLS", SysCls},
    {"SYSCURPOS", SysCurPos},
    {"SYSCURSTATE", SysCurState},
    {"SYSGETKEY", SysGetKey},
    {"SYSTEXTSCREENSIZE", SysTextScreenSize},
    {"SYSTEXTSCREENREAD", SysTextScreenRead},
};

}  // namespace

std::span<const UtilFunction> ScreenFunctions() {
  return SCREEN_FUNCTIONS;
}
