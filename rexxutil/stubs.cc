// The OS/2 and Windows functions that have nothing to do on Linux: they
// answer as the original does, so that scripts calling them go on.

#include "rexxutil/groups.h"

namespace {

// SysDriveMap, SysVolumeLabel, SysSwitchSession, RxMessageBox, RxWinExec:
// any arguments.
APIRET NotImplemented(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "not implemented");
  return CALL_DONE;
}

// A function taking between least and most arguments that does nothing and
// returns answer.
template <ULONG least, ULONG most, const char* answer>
APIRET Fixed(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc < least || argc > most)
    return INCORRECT_CALL;
  SetResult(result, answer);
  return CALL_DONE;
}

constexpr char ZERO[] = "0";
constexpr char EMPTY[] = "";
// ERROR_NOT_SUPPORTED: file encryption is a Windows file system's.
constexpr char NOT_SUPPORTED[] = "82";

// The macro space functions: Regina keeps no macro space, so they change
// nothing and touch no file.
const UtilFunction STUB_FUNCTIONS[] = {
    {"SYSDRIVEMAP", NotImplemented},
    {"SYSVOLUMELABEL", NotImplemented},
    {"SYSSWITCHSESSION", NotImplemented},
    {"RXMESSAGEBOX", NotImplemented},
    {"RXWINEXEC", NotImplemented},
    {"SYSWINENCRYPTFILE", Fixed<1, 1, NOT_SUPPORTED>},
    {"SYSWINDECRYPTFILE", Fixed<1, 1, NOT_SUPPORTED>},
    {"SYSADDREXXMACRO", Fixed<2, 3, ZERO>},
    {"SYSCLEARREXXMACROSPACE", Fixed<0, 0, ZERO>},
    {"SYSDROPREXXMACRO", Fixed<1, 1, ZERO>},
    {"SYSLOADREXXMACROSPACE", Fixed<1, 1, ZERO>},
    {"SYSSAVEREXXMACROSPACE", Fixed<1, 1, ZERO>},
    {"SYSQUERYREXXMACRO", Fixed<1, 1, EMPTY>},
    {"SYSREORDERREXXMACRO", Fixed<2, 2, ZERO>},
};

}  // namespace

std::span<const UtilFunction> StubFunctions() {
  return STUB_FUNCTIONS;
}
