// The routines of keldoran pack SCRIPT ROUTINE...: reading and naming them.

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "packer/tool.h"

// Without a slash the whole path is the name; lib/greet.rexx gives greet.rexx.
std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Routines keep the order of the command line and are stored under their file names alone. After a
// failure the list may hold the routines read before it.
int ReadRoutineFiles(const std::vector<std::string>& paths, const std::string& scriptPath,
                     const std::string& outputPath, std::vector<PackedRoutine>* routines) {
  std::string outputName = FileName(outputPath);
  routines->clear();
  uint64_t total = 0;
  for (const std::string& path : paths) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
      return Fail("cannot read the routine %s: %s", path.c_str(), strerror(errno));
    if (!S_ISREG(status.st_mode))
      return Fail("the routine %s is not a regular file: nothing written", path.c_str());
    PackedRoutine routine{.path = path, .name = FileName(path), .text = {}};
    if (routine.name.size() > ROUTINE_NAME_MAX)
      return Fail("the routine %s has a name longer than %lu bytes: nothing written", path.c_str(),
                  static_cast<unsigned long>(ROUTINE_NAME_MAX));
    // A call finds a routine whatever the case of its name, so two names
    // that differ only in case would answer the same calls.
    for (const PackedRoutine& before : *routines) {
      // SameNameButForCase is true for equal names too, so this test comes first to give them
      // their own message. Since folders are dropped, a/x.rex and b/x.rex end here.
      if (before.name == routine.name)
        return Fail("two routines are named %s (%s and %s): nothing written", routine.name.c_str(),
                    before.path.c_str(), path.c_str());
      if (SameNameButForCase(before.name, routine.name))
        return Fail(
            "the routines %s and %s have names that differ only in case, which calls do not tell "
            "apart: nothing written",
            before.path.c_str(), path.c_str());
    }
    // Names alone are compared, case included: lib/tool is refused for the output bin/tool.
    if (routine.name == outputName)
      return Fail("the routine %s has the output's name %s: nothing written", path.c_str(),
                  outputPath.c_str());
    FileIdentity identity;
    std::string error;
    // UINT64_MAX stands for no NUL found. Any other value after a failed read means that the error
    // text completes a sentence about the NUL instead of giving the reason for a failed read.
    uint64_t nulAt = UINT64_MAX;
    if (!ReadWholeFile(path, MAX_SCRIPT_SIZE, &routine.text, &identity, &error, &nulAt)) {
      if (nulAt != UINT64_MAX)
        return Fail("the routine %s %s, which REXX does not allow: nothing written", path.c_str(),
                    error.c_str());
      return Fail("cannot read the routine %s: %s", path.c_str(), error.c_str());
    }
    // This finds the script under any path or name that leads to it; the name test after it finds
    // another file that would answer the same calls.
    if (IsFile(scriptPath, identity))
      return Fail(
          "the routine %s is the script itself, which a call finds under its name anyway: "
          "nothing written",
          path.c_str());
    if (SameNameButForCase(routine.name, FileName(scriptPath)))
      return Fail(
          "the routine %s has the name of the script %s, under which a call finds the script: "
          "nothing written",
          path.c_str(), scriptPath.c_str());
    // The name test above misses a link with another name that leads to the output's file; the
    // identity does not.
    if (IsFile(outputPath, identity))
      return Fail("refusing to overwrite the routine %s with the executable %s", path.c_str(),
                  outputPath.c_str());
    total += routine.text.size();
    if (total > MAX_SCRIPT_SIZE)
      return Fail("the routines are larger than %llu bytes together: nothing written",
                  static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
    routines->push_back(std::move(routine));
  }
  return EXIT_DONE;
}
