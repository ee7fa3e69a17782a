// Loading RexxUtil as regina loads Debian's library, and the interpreter's
// four loading functions, replaced: Debian's static Regina answers 60 to
// every RxFuncAdd. For other modules the replacements keep that answer.

#include <set>
#include <string>

#include "rexxutil/rexxutil.h"
#include "rexxutil/util.h"

namespace {

// Where Debian installs the library that regina loads for RexxUtil; regina
// also accepts this path as the module, and names it in its messages.
#if defined(__x86_64__)
#define KD_MULTIARCH "x86_64-linux-gnu"
#elif defined(__aarch64__)
#define KD_MULTIARCH "aarch64-linux-gnu"
#elif defined(__arm__)
#define KD_MULTIARCH "arm-linux-gnueabihf"
#elif defined(__s390x__)
#define KD_MULTIARCH "s390x-linux-gnu"
#elif defined(__powerpc64__)
#define KD_MULTIARCH "powerpc64le-linux-gnu"
#elif defined(__i386__)
#define KD_MULTIARCH "i386-linux-gnu"
#else
#define KD_MULTIARCH "linux-gnu"
#endif
constexpr char LIBRARY_PATH[] = "/usr/lib/" KD_MULTIARCH "/regina-rexx/3.6/libregutil.so";

// The static interpreter's answer to any RxFuncErrMsg, failure or not.
constexpr char NO_DYNAMIC_LINKING[] =
    "Module doesn't support dynamic linking; are you running the \"regina\" executable?";

constexpr int ADD_DONE = 0, ADD_DEFINED = 10, DROP_NOT_REGISTERED = 30, ADD_NO_ENTRY = 50,
              ADD_NO_DYNAMIC_LINKING = 60;

struct Loader {
  const char* name;
  RexxFunctionHandler* handler;
};
std::span<const Loader> Loaders();

// The message RxFuncErrMsg gives: the static interpreter's until a load
// from RexxUtil fails, then that failure's, as regina words it.
std::string lastFailure = NO_DYNAMIC_LINKING;

// The names registered to RexxUtil's functions, in upper case. Only these
// count as registered for RxFuncQuery and RxFuncDrop: the loaders stand for
// the interpreter's built-ins.
std::set<std::string> registered;

const UtilFunction* FindFunction(const std::string& upperName) {
  static const std::vector<UtilFunction> all = AllUtilFunctions();
  for (const UtilFunction& f : all)
    if (upperName == f.name)
      return &f;
  return nullptr;
}

const Loader* FindLoader(const std::string& upperName) {
  for (const Loader& l : Loaders())
    if (upperName == l.name)
      return &l;
  return nullptr;
}

// The path with "//", "." and ".." taken out, as the file system would read
// it had every folder existed.
std::string LexicalPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string joined;
  for (std::string_view part : parts)
    joined.append("/").append(part);
  return joined;
}

// The names regina accepts for RexxUtil: RexxUtil in any case, regutil as
// written, and the library's own path.
bool IsRexxUtilModule(std::string_view module) {
  if (Upper(module) == "REXXUTIL" || module == "regutil")
    return true;
  return !module.empty() && module[0] == '/' && LexicalPath(module) == LIBRARY_PATH;
}

// Registers a name to a RexxUtil function; false when it is registered
// already. A loader's name may be taken over, as a built-in's can.
bool Register(const std::string& upperName, RexxFunctionHandler* handler) {
  if (registered.count(upperName) != 0)
    return false;
  if (FindLoader(upperName) != nullptr)
    RexxDeregisterFunction(upperName.c_str());
  if (RexxRegisterFunctionExe(upperName.c_str(), handler) != RXFUNC_OK)
    return false;
  registered.insert(upperName);
  return true;
}

// Unregisters a name registered to a RexxUtil function; a loader's name goes
// back to the loader.
bool Unregister(const std::string& upperName) {
  if (registered.erase(upperName) == 0)
    return false;
  RexxDeregisterFunction(upperName.c_str());
  if (const Loader* loader = FindLoader(upperName))
    RexxRegisterFunctionExe(loader->name, loader->handler);
  return true;
}

APIRET APIENTRY RxFuncAdd(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 3)
    return INCORRECT_CALL;
  if (!IsRexxUtilModule(Arg(argc, argv, 1))) {
    lastFailure = NO_DYNAMIC_LINKING;
    SetResultNumber(result, ADD_NO_DYNAMIC_LINKING);
    return CALL_DONE;
  }
  std::string name = UpperArg(argc, argv, 0);
  std::string_view entry = argc > 2 ? Arg(argc, argv, 2) : Arg(argc, argv, 0);
  if (registered.count(name) != 0) {
    SetResultNumber(result, ADD_DEFINED);
    return CALL_DONE;
  }
  const UtilFunction* function = FindFunction(Upper(entry));
  if (function == nullptr) {
    std::string lower(entry);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    lastFailure = std::string("dlsym() failed: ") + LIBRARY_PATH + ": undefined symbol: " + lower;
    SetResultNumber(result, ADD_NO_ENTRY);
    return CALL_DONE;
  }
  SetResultNumber(result, Register(name, function->handler) ? ADD_DONE : ADD_DEFINED);
  return CALL_DONE;
}

APIRET APIENTRY RxFuncQuery(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  SetResultNumber(result, registered.count(UpperArg(argc, argv, 0)) != 0 ? 0 : 1);
  return CALL_DONE;
}

APIRET APIENTRY RxFuncDrop(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1)
    return INCORRECT_CALL;
  SetResultNumber(result, Unregister(UpperArg(argc, argv, 0)) ? 0 : DROP_NOT_REGISTERED);
  return CALL_DONE;
}

APIRET APIENTRY RxFuncErrMsg(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0)
    return INCORRECT_CALL;
  SetResult(result, lastFailure);
  return CALL_DONE;
}

std::span<const Loader> Loaders() {
  static const Loader LOADERS[] = {
      {"RXFUNCADD", RxFuncAdd},
      {"RXFUNCQUERY", RxFuncQuery},
      {"RXFUNCDROP", RxFuncDrop},
      {"RXFUNCERRMSG", RxFuncErrMsg},
  };
  return LOADERS;
}

// Names already registered keep their registration.
APIRET APIENTRY SysLoadFuncs(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0)
    return INCORRECT_CALL;
  for (const UtilFunction& f : AllUtilFunctions())
    Register(f.name, f.handler);
  SetResultNumber(result, 0);
  return CALL_DONE;
}

// Aliases made with RxFuncAdd under other names stay.
APIRET APIENTRY SysDropFuncs(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0)
    return INCORRECT_CALL;
  for (const UtilFunction& f : AllUtilFunctions())
    Unregister(f.name);
  SetResultNumber(result, 0);
  return CALL_DONE;
}

constexpr UtilFunction LOADING_FUNCTIONS[] = {
    {"SYSLOADFUNCS", SysLoadFuncs},
    {"SYSDROPFUNCS", SysDropFuncs},
};

}  // namespace

std::span<const UtilFunction> LoadingFunctions() {
  return LOADING_FUNCTIONS;
}

void RegisterRexxUtilLoaders() {
  for (const Loader& l : Loaders())
    RexxRegisterFunctionExe(l.name, l.handler);
}
