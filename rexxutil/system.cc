// Time, versions and the process: SysSleep, SysVersion and its aliases,
// SysUtilVersion, SysGetErrorText, SysBootDrive, SysSystemDirectory,
// SysQueryProcess, SysSetPriority, SysWaitNamedPipe.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "rexxutil/groups.h"
#include "rexxutil/util.h"

namespace {

// How long SysSleep waits: whole seconds as atoi reads them, then up to six
// digits after the point as microseconds. Negative values do not wait.
timespec SleepLength(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos || text[at] == '-')
    return {0, 0};
  std::string whole(text);
  long seconds = atol(whole.c_str());
  long micros = 0;
  size_t point = text.find('.');
  if (point != std::string_view::npos) {
    // Up to six digits after the point, up to the first non-digit: ".25"
    // is 250000 microseconds.
    size_t i = point + 1;
    for (int digits = 0; digits < 6; ++digits, ++i) {
      bool digit = i < text.size() && isdigit(static_cast<unsigned char>(text[i]));
      micros = micros * 10 + (digit ? text[i] - '0' : 0);
      if (!digit)
        i = text.size();  // the rest are zeros
    }
  }
  timespec length;
  // time_t may be 32 bits wide: a longer wait is the longest it holds.
  length.tv_sec = static_cast<time_t>(
      std::min<long long>(seconds, sizeof(time_t) == 4 ? INT32_MAX : LLONG_MAX));
  length.tv_nsec = micros * 1000;
  return length;
}

// SysSleep(secs): 0, or the seconds left when a signal cut the sleep short.
APIRET SysSleep(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  timespec length = SleepLength(Arg(argc, argv, 0)), left{};
  long long unslept = 0;
  if (nanosleep(&length, &left) != 0 && errno == EINTR)
    unslept = left.tv_sec;
  SetResultNumber(result, unslept);
  return CALL_DONE;
}

// SysVersion() and its other names: the system's name, its version and,
// after a point, its release, as the original puts them together.
APIRET SysVersion(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  utsname names;
  if (uname(&names) != 0)
    return INCORRECT_CALL;
  SetResult(result, std::string(names.sysname) + " " + names.version + "." + names.release);
  return CALL_DONE;
}

APIRET SysUtilVersion(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "3.6");
  return CALL_DONE;
}

// SysGetErrorText(n): the C library's text for errno value n.
APIRET SysGetErrorText(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  // atoi's int: 2147483648 wraps as the original's does on 64-bit systems.
  SetResult(result, strerror(static_cast<int>(AtoiArg(argc, argv, 0))));
  return CALL_DONE;
}

APIRET SysBootDrive(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "/vmunix");
  return CALL_DONE;
}

APIRET SysSystemDirectory(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  SetResult(result, "/etc");
  return CALL_DONE;
}

// SysQueryProcess(what): PID, TID, PPRIO, TPRIO, PTIME or TTIME.
APIRET SysQueryProcess(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  std::string what = UpperArg(argc, argv, 0);
  if (what == "PID")
    SetResultNumber(result, getpid());
  else if (what == "TID")
    SetResult(result, "0");
  else if (what == "PPRIO" || what == "TPRIO")
    SetResult(result, "NORMAL");
  else if (what == "PTIME" || what == "TTIME")
    SetResultNumber(result, static_cast<long long>(clock()));  // microseconds of CPU time
  else
    return INCORRECT_CALL;
  return CALL_DONE;
}

// SysSetPriority(class, delta): class 0..5 (otherwise unused), delta
// -20..20 raises the priority by lowering the nice value.
APIRET SysSetPriority(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2)
    return INCORRECT_CALL;
  long priorityClass = AtoiArg(argc, argv, 0), delta = AtoiArg(argc, argv, 1);
  if (priorityClass < 0 || priorityClass > 5 || delta < -20 || delta > 20)
    return INCORRECT_CALL;
  SetResult(result, setpriority(PRIO_PROCESS, 0, static_cast<int>(-delta)) == 0 ? "0" : "-1");
  return CALL_DONE;
}

constexpr int ERROR_TIMEOUT = 1460;

// SysWaitNamedPipe(name [, timeout]): waits up to timeout milliseconds
// (omitted or negative: for ever) until name has input. The open does not
// block, so a pipe that nobody writes to runs into the timeout instead of
// hanging in the open.
APIRET SysWaitNamedPipe(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 1 || argc > 2)
    return INCORRECT_CALL;
  std::string name(Arg(argc, argv, 0));
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetResultNumber(result, errno);
    return CALL_DONE;
  }
  long timeout = ArgGiven(argc, argv, 1) ? AtoiArg(argc, argv, 1) : -1;
  pollfd wanted = {fd, POLLIN, 0};
  int ready;
  do
    ready = poll(&wanted, 1, static_cast<int>(std::clamp<long>(timeout, -1, INT_MAX)));
  while (ready < 0 && errno == EINTR);
  int error = errno;
  close(fd);
  SetResultNumber(result, ready > 0 ? 0 : ready == 0 ? ERROR_TIMEOUT : error);
  return CALL_DONE;
}

const UtilFunction SYSTEM_FUNCTIONS[] = {
    {"SYSSLEEP", SysSleep},
    {"SYSVERSION", SysVersion},
    {"SYSLINVER", SysVersion},
    {"SYSWINVER", SysVersion},
    {"SYSOS2VER", SysVersion},
    {"SYSUTILVERSION", SysUtilVersion},
    {"SYSGETERRORTEXT", SysGetErrorText},
    {"SYSBOOTDRIVE", SysBootDrive},
    {"SYSSYSTEMDIRECTORY", SysSystemDirectory},
    {"SYSQUERYPROCESS", SysQueryProcess},
    {"SYSSETPRIORITY", SysSetPriority},
    {"SYSWAITNAMEDPIPE", SysWaitNamedPipe},
};

}  // namespace

std::span<const UtilFunction> SystemFunctions() {
  return SYSTEM_FUNCTIONS;
}
