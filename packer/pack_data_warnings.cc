// What keldoran pack says about files that the script reads or writes by a
// literal name, that lie beside it, and that were not packed with --data:
// the file written would not find them where it runs.

#include <set>

#include "packer/tool.h"
#include "script/script.h"

// The stream functions whose first argument names a file.
static const char* const STREAM_FUNCTIONS[] = {"LINEIN", "LINES",   "CHARIN",
                                               "CHARS",  "LINEOUT", "STREAM"};

void WarnAboutDataLeftOut(const PackRequest& request, std::span<const uint8_t> source,
                          std::span<const PackedData> files) {
  std::string folder = FolderOf(request.scriptPath);
  std::set<std::string> warned;
  for (const char* function : STREAM_FUNCTIONS) {
    for (const auto& arguments : ScriptCallArguments(source, function)) {
      // A name built from an expression is not known here.
      if (arguments.empty() || !arguments[0] || arguments[0]->empty() || (*arguments[0])[0] == '/')
        continue;
      const std::string& name = *arguments[0];
      std::string path = folder == "." ? name : folder + "/" + name;
      bool packed = false;
      for (const PackedData& data : files)
        packed = packed || data.name == name || SameFile(data.path, path);
      if (packed || !IsRegularFile(path) || !warned.insert(name).second)
        continue;
      Warn(
          "%s names the file %s in %s, which lies beside it but is not packed; to pack it: "
          "--data %s",
          request.scriptPath.c_str(), name.c_str(), function, path.c_str());
    }
  }
}
