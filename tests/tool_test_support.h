// What the tests of the keldoran tool share: running it, looking into the
// folders it writes to and reading back what it packed.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/support.h"

// Runs the built tool with args; with folder, in that folder as the current one.
RunResult RunTool(const std::vector<std::string>& args, const std::string& folder = "");

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

bool FileExists(const std::string& path);

// The payload of a packed file as the launcher's own reader reads it.
// A file that it would end on fails the calling test.
void LoadPacked(const std::string& path, PayloadHeader* header, std::vector<uint8_t>* script);

// The version string of the Regina that the launcher carries, as a script
// packed with it reports (PARSE VERSION).
std::string LauncherReginaVersion();

// "name: value" lines, as inspect prints them.
std::map<std::string, std::string> ReportFields(const std::string& report);

// printf into a string; the launcher's message formats are checked against
// their arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A launcher's fatal message as standard error receives it.
#define FATAL_TEXT(code, ...) (Format("KELDORAN(%d): ", code) + Format(__VA_ARGS__) + "\a\n")

// A program as its author wrote it, to run once by regina from its files
// and once packed (RunTwoWays).
struct TwoWayProgram {
  std::string mainName = "main.rex";
  std::string main = {};
  std::string reginaMain = {};  // what regina runs instead of main, when not empty
  // The routines packed with it: file name, text.
  std::vector<std::pair<std::string, std::string>> routines = {};
  // For regina alone: the names on disk of a packed file (a file Regina
  // must find under another case), and more of its environment
  // ("REGINA_SUFFIXES=...").
  std::map<std::string, std::vector<std::string>> reginaNames = {};
  std::vector<std::string> reginaEnv = {};
  std::vector<std::string> packFlags = {};
};
struct TwoWayRuns {
  RunResult pack, regina, packed;
};

// Packs the program (--shared with shared) and runs the packed file in an
// empty folder; runs `regina MAIN` with the files in the folder that
// REGINA_MACROS names, in another empty folder. Both get PATH=/usr/bin:/bin
// and the argument "arg". In both outputs FOLDER/ stands for the files'
// folder (the packed file's path as a folder) and FOLDER/MAIN for the main
// script (the packed file itself).
TwoWayRuns RunTwoWays(const TwoWayProgram& program, bool shared);
