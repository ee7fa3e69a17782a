/*
 * Runs the keldoran tool and the executables it makes as child processes, and turns what they
 * leave behind into values that tests can compare. RunTool starts the tool through RunProgram;
 * RunTwoWays builds on both to run one program packed and under regina, then rewrites the paths in
 * the two outputs so that they can match. LoadPacked reads a packed file within the test process
 * instead. The state kept between calls is the version string in LauncherReginaVersion.
 */
#include "tests/tool_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

// env -C changes the folder in the child only, so the test's own current folder never needs
// restoring. With a folder, PackerPath must be absolute, as a relative path would be looked up
// from there.
RunResult RunTool(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> argv;
  if (!folder.empty())
    argv = {"/usr/bin/env", "-C", folder};
  argv.push_back(PackerPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// A folder that cannot be opened gives the same empty list as an empty one. readdir promises no
// order, hence the sort.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &status) == 0;
}

void LoadPacked(const std::string& path, PayloadHeader* header, std::vector<uint8_t>* script) {
  Payload payload = ReadPayloadOf(path);
  // A failed ASSERT returns from this function only: the caller runs on, with header and script
  // unchanged.
  ASSERT_EQ(payload.failure.code, 0)
      << path << ": " << PayloadFailureMessage(payload.failure, path.c_str());
  *header = payload.header;
  script->assign(payload.script.get(), payload.script.get() + payload.scriptLength);
}

std::string LauncherReginaVersion() {
  static std::string version;
  // An empty result is not kept, so the next call packs and runs the script again.
  if (version.empty()) {
    std::string path = WritePacked(TempDir() + "/version", "parse version v\nsay v\n");
    RunResult run = RunProgram({path});
    version = run.out.substr(0, run.out.find('\n'));
  }
  return version;
}

std::map<std::string, std::string> ReportFields(const std::string& report) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos)
      end = report.size();
    std::string line = report.substr(start, end - start);
    // The first ": " splits the line: "a: b: c" gives a the value "b: c". Lines without one are
    // dropped, and a repeated name keeps its last value.
    size_t colon = line.find(": ");
    if (colon != std::string::npos)
      fields[line.substr(0, colon)] = line.substr(colon + 2);
    start = end + 1;
  }
  return fields;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char* text = nullptr;
  int length = vasprintf(&text, format, arguments);
  va_end(arguments);
  std::string result = length >= 0 ? std::string(text, static_cast<size_t>(length)) : "";
  free(text);
  return result;
}

namespace {

// Replaces every occurrence of from in text with to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, or the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TwoWayRuns RunTwoWays(const TwoWayProgram& program, bool shared) {
  std::string dir = TempDir();
  std::string source = dir + "/source", disk = dir + "/disk", empty = dir + "/empty";
  for (const std::string& folder : {source, disk, empty})
    mkdir(folder.c_str(), 0755);
  WriteFile(source + "/" + program.mainName, program.main);
  WriteFile(disk + "/" + program.mainName,
            program.reginaMain.empty() ? program.main : program.reginaMain);
  std::vector<std::string> pack = {"pack", source + "/" + program.mainName};
  for (const auto& [name, text] : program.routines) {
    WriteFile(source + "/" + name, text);
    pack.push_back(source + "/" + name);
    auto renamed = program.reginaNames.find(name);
    // A routine listed in reginaNames is written under those names only, not under its own.
    if (renamed == program.reginaNames.end()) {
      WriteFile(disk + "/" + name, text);
      continue;
    }
    for (const std::string& other : renamed->second)
      WriteFile(disk + "/" + other, text);
  }
  std::string exe = dir + "/program";
  pack.insert(pack.end(), {"-o", exe});
  pack.insert(pack.end(), program.packFlags.begin(), program.packFlags.end());
  if (shared)
    pack.push_back("--shared");

  TwoWayRuns runs;
  // A failed pack does not stop the two runs, so callers must check runs.pack.
  runs.pack = RunTool(pack);
  std::vector<std::string> reginaEnv = {"PATH=/usr/bin:/bin", "REGINA_MACROS=" + disk};
  reginaEnv.insert(reginaEnv.end(), program.reginaEnv.begin(), program.reginaEnv.end());
  // REGINA_MACROS is left out here, so the packed program is not pointed to the files in disk.
  std::vector<std::string> packedEnv = {"PATH=/usr/bin:/bin"};
  runs.regina = RunProgram(
      {"/usr/bin/env", "-C", empty, "/usr/bin/regina", disk + "/" + program.mainName, "arg"},
      &reginaEnv);
  runs.packed = RunProgram({"/usr/bin/env", "-C", empty, exe, "arg"}, &packedEnv);
  for (std::string* text : {&runs.regina.out, &runs.regina.err})
    *text = ReplaceAll(*text, disk + "/", "FOLDER/");
  // The longer pattern goes first. In the other order, exe + "/sub.rex" would become
  // FOLDER/main.rex/sub.rex instead of FOLDER/sub.rex.
  for (std::string* text : {&runs.packed.out, &runs.packed.err}) {
    *text = ReplaceAll(*text, exe + "/", "FOLDER/");
    *text = ReplaceAll(*text, exe, "FOLDER/" + program.mainName);
  }
  return runs;
}
