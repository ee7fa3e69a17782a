// Loading RexxUtil as regina loads Debian's library, and the interpreter's
// four loading functions, replaced: Debian's static Regina answers 60 to
// every RxFuncAdd. Another module answers 40, as regina answers for a
// library it cannot load. This file also owns the list of RexxUtil's
// groups, and calls every function through one guard.

#include <map>
#include <new>
#include <string>

#include "rexxutil/groups.h"
#include "rexxutil/rexxutil.h"
#include "rexxutil/util.h"

namespace {

constexpr int ADD_DONE = 0, ADD_DEFINED = 10, DROP_NOT_REGISTERED = 30, ADD_NOT_LOADED = 40,
              ADD_NO_ENTRY = 50;

struct Loader {
  const char* name;
  RexxFunctionHandler* handler;
};
std::span<const Loader> Loaders();

// The message RxFuncErrMsg gives: '' until a load fails, then the last
// failure's, as regina keeps it.
std::string lastFailure;

// The names registered to RexxUtil's functions, in upper case, and the
// function each calls. Only these count as registered for RxFuncQuery and
// RxFuncDrop: the loaders stand for the interpreter's built-ins.
std::map<std::string, RexxFunctionHandler*> registered;

std::span<const UtilFunction> LoadingFunctions();

// Every function SysLoadFuncs registers, group by group.
const std::vector<UtilFunction>& AllUtilFunctions() {
  static const std::vector<UtilFunction> all = [] {
    std::vector<UtilFunction> functions;
    for (auto group :
         {LoadingFunctions(), FileFunctions(), StemFunctions(), SystemFunctions(), StubFunctions(),
          UnicodeFunctions(), ScreenFunctions(), SemaphoreFunctions(), IniFunctions()})
      functions.insert(functions.end(), group.begin(), group.end());
    return functions;
  }();
  return all;
}

const UtilFunction* FindFunction(const std::string& upperName) {
  for (const UtilFunction& f : AllUtilFunctions())
    if (upperName == f.name)
      return &f;
  return nullptr;
}

// No C++ exception may cross Regina's C frames, which would end the
// process: whatever escapes a function (memory exhausted on the way) is
// error 40 in the script.
template <RexxFunctionHandler* handler>
APIRET APIENTRY Guarded(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result) {
  try {
    return handler(name, argc, argv, queue, result);
  } catch (...) {
    return INCORRECT_CALL;
  }
}

// What every registered RexxUtil name runs: the function it was registered
// to, found by the name Regina calls it by.
APIRET APIENTRY CallFunction(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result) {
  auto at = registered.find(Upper(name == nullptr ? "" : name));
  if (at == registered.end())
    return INCORRECT_CALL;
  return at->second(name, argc, argv, queue, result);
}

const Loader* FindLoader(const std::string& upperName) {
  for (const Loader& l : Loaders())
    if (upperName == l.name)
      return &l;
  return nullptr;
}

// Registers a name to a RexxUtil function; false when it is registered
// already. A loader's name may be taken over, as a built-in's can.
bool Register(const std::string& upperName, RexxFunctionHandler* handler) {
  if (registered.count(upperName) != 0)
    return false;
  if (FindLoader(upperName) != nullptr)
    RexxDeregisterFunction(upperName.c_str());
  if (RexxRegisterFunctionExe(upperName.c_str(), Guarded<CallFunction>) != RXFUNC_OK)
    return false;
  registered[upperName] = handler;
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

// The text for a module that is not RexxUtil: this file carries no other.
std::string NotCarried(std::string_view module) {
  return "module \"" + std::string(module) +
         "\" not loaded: a self-contained file loads only RexxUtil (a file packed --shared "
         "loads the installed packages)";
}

// regina's dlsym() message for an entry that the module lacks.
std::string NoEntry(std::string_view module, std::string_view entry) {
  std::string lower(entry);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return "dlsym() failed: " + std::string(module) + ": undefined symbol: " + lower;
}

APIRET APIENTRY RxFuncAdd(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc < 2 || argc > 3)
    return INCORRECT_CALL;
  std::string_view module = Arg(argc, argv, 1);
  std::string_view entry = argc > 2 ? Arg(argc, argv, 2) : Arg(argc, argv, 0);
  if (module.empty()) {  // regina looks in its own program, which has no such entry
    lastFailure = NoEntry("regina", entry);
    SetResultNumber(result, ADD_NO_ENTRY);
    return CALL_DONE;
  }
  if (!IsRexxUtilModule(module)) {
    lastFailure = NotCarried(module);
    SetResultNumber(result, ADD_NOT_LOADED);
    return CALL_DONE;
  }
  std::string name = UpperArg(argc, argv, 0);
  if (registered.count(name) != 0) {
    SetResultNumber(result, ADD_DEFINED);
    return CALL_DONE;
  }
  const UtilFunction* function = FindFunction(Upper(entry));
  if (function == nullptr) {
    lastFailure = NoEntry(REXXUTIL_LIBRARY_PATH, entry);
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
      {"RXFUNCADD", Guarded<RxFuncAdd>},
      {"RXFUNCQUERY", Guarded<RxFuncQuery>},
      {"RXFUNCDROP", Guarded<RxFuncDrop>},
      {"RXFUNCERRMSG", Guarded<RxFuncErrMsg>},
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

std::span<const UtilFunction> LoadingFunctions() {
  return LOADING_FUNCTIONS;
}

}  // namespace

void RegisterRexxUtilLoaders() {
  for (const Loader& l : Loaders())
    RexxRegisterFunctionExe(l.name, l.handler);
}
