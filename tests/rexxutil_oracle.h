// Running a script both ways, to hold the launcher's RexxUtil to Debian's:
// by regina, which loads its RexxUtil library, and packed with the
// self-contained launcher, which carries its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/support.h"

// The prologue that loads RexxUtil, as scripts begin. A literal, so that
// it joins the literals of a script written after it.
#define LOAD_REXXUTIL                                           \
  "call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n" \
  "call SysLoadFuncs\n"

// The prologue, the body, "exit 0", then the routine TRY, which says what
// the expression in its argument gives, or the error it raises; exposed
// names the variables TRY shares with the body.
std::string ScriptWithTry(const std::string& body, const std::string& exposed);

// One script, and the shell commands that prepare the folder it runs in.
struct OracleCase {
  const char* name;        // names the case in the test's output
  std::string script;      // the whole script, prologue included where wanted
  std::string setup = "";  // run by /bin/sh in the fresh folder before the script
  std::string input = "";  // piped to standard input; when empty, that is /dev/null
  // Run by /bin/sh in the folder after the program, its output appended to
  // the program's: to show what the program left behind. The program's
  // exit status is kept; a signal that ends it shows as status 128 + N.
  std::string inspect = "";
};

// What each side did. Both ran in the same folder (removed and made afresh
// by setup before each run), with the same environment and the same
// standard input; in their output the program's path reads PROGRAM.
struct OracleRuns {
  RunResult regina, packed;
  std::string folder;  // where they ran
};

// Runs the case both ways. Each entry of extraEnv sets a variable in both
// environments ("NAME=value", replacing an inherited NAME) or removes one
// ("NAME" alone).
OracleRuns RunBoth(const OracleCase& c, const std::vector<std::string>& extraEnv = {});

// Runs the case both ways, the file packed with packArgs added to the
// tool's command line (such as --target NAME) and run through runPrefix
// (such as qemu-aarch64).
OracleRuns RunBothPacked(const OracleCase& c, const std::vector<std::string>& packArgs,
                         const std::vector<std::string>& runPrefix,
                         const std::vector<std::string>& extraEnv = {});

// A pseudo-terminal that a run has for its standard input, output and
// error; the case's input is then not used (setup may still redirect
// descriptors with exec).
struct OracleTerminal {
  uint16_t rows = 24, cols = 80;  // the window size the terminal reports
  // Typed at the keyboard once the program has switched the terminal out
  // of canonical (line) input, as a program waiting for a key does.
  std::string keys = "";
};

// Runs the case both ways, each on a fresh pseudo-terminal: out holds every
// byte the program wrote to it (output and errors, as the terminal passed
// them on, with its own echo of the keys), err stays empty.
OracleRuns RunBothOnTerminal(const OracleCase& c, const OracleTerminal& terminal,
                             const std::vector<std::string>& extraEnv = {});

// The status a packed file ends with where regina ended with this one:
// regina exits with -N (modulo 256) after REXX error N, the launcher with
// 1012 after any failure inside the interpreter.
int PackedStatusFor(const RunResult& regina);

// Expects the packed file to do as regina did: the same standard output,
// the same standard error and the matching status.
void ExpectSameAsRegina(const OracleCase& c, const std::vector<std::string>& extraEnv = {});
// The same on a pseudo-terminal: the same bytes on the terminal and the
// matching status.
void ExpectSameAsReginaOnTerminal(const OracleCase& c, const OracleTerminal& terminal,
                                  const std::vector<std::string>& extraEnv = {});
