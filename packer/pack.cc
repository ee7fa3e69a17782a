// keldoran pack: the launcher with a container for the script in its
// .keldoran note (PackIntoLauncher), written in one step. Everything that
// can refuse the pack is checked before anything is written.

#include <bit>
#include <vector>

#include "packer/tool.h"
#include "payload/writer.h"
#include "script/script.h"

// A launcher is a few megabytes; this only keeps a wrong file from being
// read into memory whole.
constexpr uint64_t MAX_LAUNCHER_SIZE = 1u << 30;

constexpr char SHARED_LAUNCHER_NAME[] = "keldoran-launcher-shared";

// The launcher's bytes. A file that is not a keldoran launcher of this
// build, or that the writer cannot pack into (no .keldoran note and no
// container after an ELF image), is refused; *inNote says which of the two
// it has.
static bool ReadLauncher(const std::string& path, std::vector<uint8_t>* launcher,
                         LauncherLayout* layout, FileIdentity* identity, std::string* error) {
  if (!ReadWholeFile(path, MAX_LAUNCHER_SIZE, launcher, identity, error))
    return false;
  *layout = ReadLauncherLayout(*launcher);
  uint64_t start = 0;
  switch (CheckLauncher(*launcher, *layout, &start)) {
    case LauncherKind::KELDORAN:
      break;
    case LauncherKind::OTHER_VALUES:
      *error =
          "a keldoran launcher built with other fixed values (key mask, chain start, "
          "checksum start) than this keldoran; use the launcher built with it";
      return false;
    case LauncherKind::NOT_A_LAUNCHER:
      *error =
          "not a keldoran launcher (no script container of this build in a .keldoran note "
          "or after an ELF image)";
      return false;
  }
  // The writer itself judges where the new container goes, trying an empty one.
  std::vector<uint8_t> empty, trial;
  AppendEmptyContainer(&empty);
  bool inNote = false;
  if (!PackIntoLauncher(*launcher, *layout, empty, &trial, &inNote)) {
    *error =
        "not a keldoran launcher (no .keldoran note and no script container after an ELF "
        "image)";
    return false;
  }
  return true;
}

// Where the launcher is when --launcher does not say: next to the tool in a
// build folder, in libexec/keldoran of an installed tree. The build gives
// KELDORAN_LAUNCHER_FROM_TOOL, the launcher's installed folder relative to the
// tool's ("../libexec/keldoran" by default).
static bool FindLauncher(const std::string& toolPath, const std::string& name,
                         std::string* launcherPath, std::string* error) {
  size_t slash = toolPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : toolPath.substr(0, slash);
  std::string beside = folder + "/" + name;
  std::string installed = folder + "/" KELDORAN_LAUNCHER_FROM_TOOL "/" + name;
  for (const std::string& candidate : {beside, installed}) {
    if (IsRegularFile(candidate)) {
      *launcherPath = candidate;
      return true;
    }
  }
  *error = "cannot find " + name + " (looked for " + beside + " and " + installed +
           "); name one with --launcher";
  return false;
}

// The script's name without its folder and extension, for the current
// folder; empty when nothing is left.
static std::string DefaultOutputPath(const std::string& scriptPath) {
  size_t slash = scriptPath.rfind('/');
  std::string name = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)  // a leading dot is not an extension
    name.resize(dot);
  return name;
}

// Whether path is, under any name, a launcher that this tool copies: the
// self-contained one, the shared one, any target's, or the one in use.
// Overwriting one would make every later pack that uses it write something
// else. *launcher is the name under which it was found.
static bool NamesALauncher(const std::string& path, const std::string& inUse,
                           std::string* launcher) {
  std::vector<std::string> launchers = {inUse};
  std::string toolPath, error, found;
  if (ToolPath(&toolPath, &error)) {
    for (const char* name : {LAUNCHER_NAME, SHARED_LAUNCHER_NAME})
      if (FindLauncher(toolPath, name, &found, &error))
        launchers.push_back(found);
    for (const std::string& target : InstalledTargets(toolPath))
      if (FindTargetLauncher(toolPath, target, &found))
        launchers.push_back(found);
  }
  for (const std::string& candidate : launchers) {
    if (SameFile(path, candidate)) {
      *launcher = candidate;
      return true;
    }
  }
  return false;
}

// Regina's check of a script or a routine, in a child process under the
// limits: EXIT_DONE with its tokenised image, or the failure reported.
static int CheckWithRegina(std::span<const uint8_t> source, const std::string& path,
                           const CheckLimits& limits, std::vector<uint8_t>* image) {
  long rexxRc = 0;
  CheckOutcome check = CheckInChild(TokeniseScript, source, path, limits, image, &rexxRc);
  if (!check.finished) {
    if (check.memoryLimit)
      return Fail("the check of %s needed more than %llu MB: nothing written", path.c_str(),
                  static_cast<unsigned long long>(limits.memoryMb));
    if (check.cpuLimit)
      return Fail("the check of %s needed more than %llu s of processor time: nothing written",
                  path.c_str(), static_cast<unsigned long long>(limits.cpuSeconds));
    if (check.signal != 0)
      return Fail("Regina failed on %s (signal %d): nothing written", path.c_str(), check.signal);
    if (check.outOfMemory)
      return Fail("out of memory while Regina checked %s: nothing written", path.c_str());
    if (check.exitStatus != 0)
      return Fail("Regina failed on %s (exit status %d): nothing written", path.c_str(),
                  check.exitStatus);
    return Fail("cannot check %s: %s", path.c_str(), check.error.c_str());
  }
  if (!check.accepted) {
    // Regina has written its message, with the line, above this one.
    if (rexxRc < 0)
      return Fail("Regina reports error %ld in %s: nothing written", -rexxRc, path.c_str());
    if (rexxRc > 0)
      return Fail("Regina could not check %s (return code %ld): nothing written", path.c_str(),
                  rexxRc);
    return Fail("Regina made no tokenised image of %s: nothing written", path.c_str());
  }
  return EXIT_DONE;
}

// What a pack works on, filled in by its steps in their order.
struct PackJob {
  std::vector<uint8_t> source;
  FileIdentity scriptIdentity;
  std::string launcherPath;
  std::vector<uint8_t> launcher;
  LauncherLayout layout;
  FileIdentity launcherIdentity;
  std::string outputPath;  // as named, or the default
  std::string outputFile;  // the file that writing outputPath replaces
  std::vector<PackedRoutine> routines;
  std::vector<PackedData> data;
  std::vector<uint8_t> image;  // Regina's tokenised image of the script
  std::vector<uint8_t> file;   // the launcher with the script's container
  bool inNote = false;         // the container is in the .keldoran note
};

// The script's bytes, if REXX can run them at all.
static int ReadScript(const PackRequest& request, PackJob* job) {
  const std::string& scriptPath = request.scriptPath;
  std::string error;
  // Regina ends a script at a NUL (error 13), the launcher would drop what follows.
  uint64_t nulAt = UINT64_MAX;
  if (!ReadWholeFile(scriptPath, MAX_SCRIPT_SIZE, &job->source, &job->scriptIdentity, &error,
                     &nulAt)) {
    if (nulAt != UINT64_MAX)
      return Fail("%s %s, which REXX does not allow: nothing to pack", scriptPath.c_str(),
                  error.c_str());
    return Fail("cannot read the script %s: %s", scriptPath.c_str(), error.c_str());
  }
  // Regina's in-storage path crashes on such text, so it never gets it.
  if (!SourceHasClause(job->source))
    return Fail("%s holds no REXX clause (only blanks, semicolons or comments): nothing to pack",
                scriptPath.c_str());
  return EXIT_DONE;
}

// The launcher named, or the one of the form asked for beside the tool,
// when it can carry what is asked.
static int ReadChosenLauncher(const PackRequest& request, PackJob* job) {
  std::string error;
  job->launcherPath = request.launcherPath;
  if (job->launcherPath.empty()) {
    std::string toolPath;
    std::string name = request.shared ? SHARED_LAUNCHER_NAME : LAUNCHER_NAME;
    if (!ToolPath(&toolPath, &error) || !FindLauncher(toolPath, name, &job->launcherPath, &error))
      return Fail("%s", error.c_str());
  }
  if (!ReadLauncher(job->launcherPath, &job->launcher, &job->layout, &job->launcherIdentity,
                    &error))
    return Fail("cannot use the launcher %s: %s", job->launcherPath.c_str(), error.c_str());
  // Regina's tokenised image holds this machine's words: a launcher whose
  // words are wider, narrower or in the other order would not run it.
  const ElfKind& kind = job->layout.kind;
  if (request.tokenised && job->layout.isElf &&
      (kind.wide != (sizeof(void*) == 8) ||
       kind.bigEndian != (std::endian::native == std::endian::big)))
    return Fail(
        "--tokenised: the launcher %s is for %s, whose Regina cannot run a tokenised image "
        "made on this machine; pack the source instead: nothing written",
        job->launcherPath.c_str(), DescribeElf(kind).c_str());
  return EXIT_DONE;
}

// The output's name and the file it replaces: never the script, nor a
// launcher that the tool copies.
static int ChooseOutput(const PackRequest& request, PackJob* job) {
  const std::string& scriptPath = request.scriptPath;
  job->outputPath = request.outputPath.empty() ? DefaultOutputPath(scriptPath) : request.outputPath;
  const std::string& outputPath = job->outputPath;
  if (outputPath.empty())
    return Fail("cannot make an output name from %s: give one with -o", scriptPath.c_str());
  if (IsFile(outputPath, job->scriptIdentity))
    return Fail("refusing to overwrite the script %s with its executable %s", scriptPath.c_str(),
                outputPath.c_str());
  if (IsFile(outputPath, job->launcherIdentity))
    return Fail("refusing to overwrite the launcher %s with %s", job->launcherPath.c_str(),
                outputPath.c_str());
  std::string otherLauncher;
  if (NamesALauncher(outputPath, job->launcherPath, &otherLauncher))
    return Fail("refusing to overwrite the launcher %s with %s", otherLauncher.c_str(),
                outputPath.c_str());
  std::string error;
  if (!ChooseOutputFile(outputPath, &job->outputFile, &error))
    return Fail("%s", error.c_str());
  return EXIT_DONE;
}

// The routines and the data files are read and named before anything is
// checked by Regina.
static int ReadRoutines(const PackRequest& request, PackJob* job) {
  int status =
      ReadRoutineFiles(request.routinePaths, request.scriptPath, job->outputPath, &job->routines);
  if (status != EXIT_DONE)
    return status;
  return ReadDataFiles(request.dataPaths, request.scriptPath, job->outputPath, &job->data);
}

// Regina's check of the script, which also makes its tokenised image, and
// of each routine. A routine without a clause (empty, or only comments) is
// packed unchecked: Regina runs such a file as a routine that returns
// nothing, but its in-storage check crashes on it or makes no image.
static int CheckProgram(const PackRequest& request, PackJob* job) {
  CheckLimits limits = ChooseCheckLimits();
  int status = CheckWithRegina(job->source, request.scriptPath, limits, &job->image);
  for (size_t i = 0; status == EXIT_DONE && i < job->routines.size(); ++i) {
    if (!SourceHasClause(job->routines[i].text))
      continue;
    std::vector<uint8_t> routineImage;
    status = CheckWithRegina(job->routines[i].text, job->routines[i].path, limits, &routineImage);
  }
  return status;
}

// The packed file: the stored form of the script and its routines in their
// container, in the launcher.
static int BuildFile(const PackRequest& request, PackJob* job) {
  const std::string& scriptPath = request.scriptPath;
  const std::vector<uint8_t>& stored = request.tokenised ? job->image : job->source;
  if (stored.size() > MAX_SCRIPT_SIZE)
    return Fail("the tokenised image of %s is larger than %llu bytes", scriptPath.c_str(),
                static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
  uint32_t codeForm = request.tokenised ? CODE_FORM_TOKENISED : CODE_FORM_SOURCE;
  // The key comes from the stored bytes, so the same input packs the same.
  uint32_t key = request.plain ? 0 : ScrambleKeyFor(stored);
  PayloadHeader header;
  std::vector<uint8_t> body;
  uint32_t flags = request.asFile ? PAYLOAD_FLAG_AS_FILE : 0;
  if (!PackPayload(stored, codeForm, key, request.noResultStatus, &header, &body, flags))
    return Fail("cannot compress %s", scriptPath.c_str());
  std::vector<RoutineSource> sources;
  for (const PackedRoutine& routine : job->routines)
    sources.push_back({routine.name, routine.text});
  // A routine may call the script by its file name: the file answers with
  // the script it carries. Regina runs an image only as the main program,
  // so a tokenised script is not named.
  if (!job->routines.empty() && !request.tokenised)
    sources.push_back({.name = FileName(scriptPath), .text = {}, .kind = ENTRY_KIND_SCRIPT_NAME});
  for (const PackedData& data : job->data)
    sources.push_back({data.name, data.bytes, ENTRY_KIND_DATA});
  std::vector<uint8_t> area;
  if (!PackRoutines(stored, sources, !request.plain, &header, &area))
    return Fail("cannot compress the routines and data files of %s", scriptPath.c_str());
  if (area.size() > MAX_SCRIPT_SIZE - body.size())
    return Fail(
        "%s, its routines and its data files are larger than %llu bytes together: nothing "
        "written",
        scriptPath.c_str(), static_cast<unsigned long long>(MAX_SCRIPT_SIZE));
  std::vector<uint8_t> container;
  AppendContainer(header, body, &container, area);
  if (!PackIntoLauncher(job->launcher, job->layout, container, &job->file, &job->inNote))
    return Fail("cannot pack %s into the launcher %s", scriptPath.c_str(),
                job->launcherPath.c_str());
  return EXIT_DONE;
}

static int WriteOutput(const PackRequest&, PackJob* job) {
  std::string error;
  if (!WriteFileAtomically(job->outputFile, job->file, &error))
    return Fail("%s", error.c_str());
  return EXIT_DONE;
}

// What the file written will not do as its author may expect.
static void WarnAboutPack(const PackRequest& request, const PackJob& job) {
  if (!job.inNote)
    Warn(
        "the launcher %s has no %s note: the script was appended after its image, and %s "
        "will not survive strip",
        job.launcherPath.c_str(), NOTE_SECTION, job.outputPath.c_str());
  WarnAboutScript(request.scriptPath, job.source, !job.layout.hasInterpreter, request.tokenised);
  // A routine is source text, whatever form the script takes.
  for (const PackedRoutine& routine : job.routines)
    WarnAboutScript(routine.path, routine.text, !job.layout.hasInterpreter, false);
  WarnAboutRoutinesLeftOut(request, job.source, job.routines);
  WarnAboutScriptCalledInImage(request, job.routines);
  WarnAboutDataLeftOut(request, job.source, job.data);
}

int RunPack(const PackRequest& request) {
  using Step = int (*)(const PackRequest& request, PackJob* job);
  // Every step that can refuse the pack comes before the one that writes.
  static constexpr Step STEPS[] = {
      ReadScript,   ReadChosenLauncher, ChooseOutput, ReadRoutines,
      CheckProgram, BuildFile,          WriteOutput,
  };
  PackJob job;
  for (Step step : STEPS) {
    int status = step(request, &job);
    if (status != EXIT_DONE)
      return status;
  }
  WarnAboutPack(request, job);
  return EXIT_DONE;
}
