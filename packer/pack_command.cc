// keldoran pack: the launcher's ELF image with a container for the script
// appended, written in one step. Everything that can refuse the pack is
// checked before anything is written.

#include <sys/stat.h>
#include <bit>
#include <cstdio>

#include "packer/packer.h"
#include "packer/tool.h"
#include "script/script.h"

std::string DefaultOutputPath(const std::string& scriptPath) {
  size_t slash = scriptPath.rfind('/');
  std::string name = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)  // a leading dot is not an extension
    name.resize(dot);
  return name;
}

static bool IsFile(const std::string& path, const FileIdentity& identity) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && status.st_dev == identity.device &&
         status.st_ino == identity.inode;
}

// A target without a launcher here is a wrong command line.
static int UnknownTarget(const std::string& toolPath, const std::string& target) {
  std::string names;
  for (const std::string& name : InstalledTargets(toolPath))
    names += " " + name;
  fprintf(stderr, "%s: no launcher for the target '%s' here; targets installed:%s\n", TOOL_NAME,
          target.c_str(), names.empty() ? " none" : names.c_str());
  return EXIT_USAGE;
}

int RunPack(const ToolCommand& command) {
  const std::string& scriptPath = command.scriptPath;
  std::string error;
  std::vector<uint8_t> source;
  FileIdentity scriptIdentity;
  if (!ReadWholeFile(scriptPath, MAX_SCRIPT_SIZE, &source, &scriptIdentity, &error))
    return Fail("cannot read the script %s: %s", scriptPath.c_str(), error.c_str());
  // Regina's in-storage path crashes on such text, so it never gets it.
  if (!SourceHasClause(source))
    return Fail("%s holds no REXX clause (only blanks, semicolons or comments): nothing to pack",
                scriptPath.c_str());

  std::string launcherPath = command.launcherPath;
  if (launcherPath.empty()) {
    std::string toolPath;
    if (!ToolPath(&toolPath, &error))
      return Fail("%s", error.c_str());
    if (!command.target.empty()) {
      if (!FindTargetLauncher(toolPath, command.target, &launcherPath))
        return UnknownTarget(toolPath, command.target);
    } else if (!FindLauncher(toolPath, &launcherPath, &error)) {
      return Fail("%s", error.c_str());
    }
  }
  std::vector<uint8_t> file;
  FileIdentity launcherIdentity;
  if (!ReadLauncherImage(launcherPath, &file, &launcherIdentity, &error))
    return Fail("cannot use the launcher %s: %s", launcherPath.c_str(), error.c_str());
  // Regina's tokenised image holds this machine's words: a launcher whose
  // words are wider, narrower or in the other order would not run it.
  ElfKind kind;
  if (command.tokenised && ElfArchitecture(file, &kind) &&
      (kind.wide != (sizeof(void*) == 8) ||
       kind.bigEndian != (std::endian::native == std::endian::big)))
    return Fail(
        "--tokenised: the launcher %s is for %s, whose Regina cannot run a tokenised image "
        "made on this machine; pack the source instead: nothing written",
        launcherPath.c_str(), DescribeElf(kind).c_str());

  std::string outputPath =
      command.outputPath.empty() ? DefaultOutputPath(scriptPath) : command.outputPath;
  if (outputPath.empty())
    return Fail("cannot make an output name from %s: give one with -o", scriptPath.c_str());
  if (IsFile(outputPath, scriptIdentity))
    return Fail("refusing to overwrite the script %s with its executable %s", scriptPath.c_str(),
                outputPath.c_str());
  if (IsFile(outputPath, launcherIdentity))
    return Fail("refusing to overwrite the launcher %s with %s", launcherPath.c_str(),
                outputPath.c_str());

  // One call checks the script and makes its tokenised image.
  std::vector<uint8_t> image;
  long rexxRc = 0;
  if (!TokeniseScript(source, scriptPath, &image, &rexxRc)) {
    // Regina has written its message, with the line, above this one.
    if (rexxRc < 0)
      return Fail("Regina reports error %ld in %s: nothing written", -rexxRc, scriptPath.c_str());
    if (rexxRc > 0)
      return Fail("Regina could not check %s (return code %ld): nothing written",
                  scriptPath.c_str(), rexxRc);
    return Fail("Regina made no tokenised image of %s: nothing written", scriptPath.c_str());
  }

  const std::vector<uint8_t>& stored = command.tokenised ? image : source;
  if (stored.size() > MAX_SCRIPT_SIZE)
    return Fail("the tokenised image of %s is larger than %llu bytes", scriptPath.c_str(),
                static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
  uint32_t codeForm = command.tokenised ? CODE_FORM_TOKENISED : CODE_FORM_SOURCE;
  // The key comes from the stored bytes, so the same input packs the same.
  uint32_t key = command.plain ? 0 : ScrambleKeyFor(stored);
  PayloadHeader header;
  std::vector<uint8_t> body;
  if (!PackPayload(stored, codeForm, key, &header, &body))
    return Fail("cannot compress %s", scriptPath.c_str());
  AppendContainer(header, body, &file);

  if (!WriteFileAtomically(outputPath, file, &error))
    return Fail("%s", error.c_str());
  return EXIT_DONE;
}
