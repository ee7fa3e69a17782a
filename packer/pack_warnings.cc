// What keldoran pack says about a script that will not run as its author
// expects, without refusing it: the file is written all the same.

#include <optional>
#include <set>

#include "packer/tool.h"
#include "rexxutil/rexxutil.h"
#include "script/script.h"

namespace {

using CallList = std::vector<std::vector<std::optional<std::string>>>;

}  // namespace

void WarnAboutScript(const std::string& scriptPath, std::span<const uint8_t> source,
                     bool selfContained, bool tokenised) {
  // Debian's libregina.a cannot load a function package at all; the
  // self-contained launcher carries RexxUtil, and loads it as regina does.
  std::set<std::string> warned;
  for (const auto& arguments :
       selfContained ? ScriptCallArguments(source, "RxFuncAdd") : CallList()) {
    std::optional<std::string> module = arguments.size() > 1 ? arguments[1] : std::nullopt;
    // The launcher's own list of names (an unassigned RexxUtil is REXXUTIL).
    if (module && IsRexxUtilModule(*module))
      continue;
    std::string named =
        module ? "the module \"" + *module + "\"" : "a module named by an expression";
    if (warned.insert(named).second)
      Warn(
          "%s calls RxFuncAdd for %s, but a self-contained file can load no function package "
          "but RexxUtil; --shared makes a file that can",
          scriptPath.c_str(), named.c_str());
  }
  // Regina keeps no source in its images: SOURCELINE() is 0, SOURCELINE(n) error 40.
  if (tokenised && ScriptCalls(source, "SOURCELINE"))
    Warn("%s calls SOURCELINE, but a tokenised image carries no source lines", scriptPath.c_str());
}
