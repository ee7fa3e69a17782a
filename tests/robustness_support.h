// What the sweep, load and hostile-size tests share: packaged files whose
// layout they know, many launcher processes at once, and the judgement of
// how a damaged run ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "tests/support/support.h"

// The script every sweep packs: it prints its argument tail and returns 42,
// so a run of it shows on standard output and in the status.
extern const char* const SWEEP_SCRIPT;
constexpr int32_t SWEEP_RESULT = 42;

// A packaged executable in memory, with the places its reader looks at.
// It is packed as keldoran packs: the launcher with a .keldoran note
// appended, holding the container.
struct PackedFile {
  std::vector<uint8_t> bytes;  // the launcher, then the note
  size_t sectionHeaderAt = 0;  // the .keldoran section's header
  size_t sectionNameAt = 0;    // its name in the section name table
  size_t noteAt = 0;           // the appended note
  size_t containerStart = 0;   // where "MZ" is: the note's descriptor
  uint32_t lfanew = 0;         // the LX header, from the container's start
  uint32_t payloadOffset = 0;  // the payload header, from the container's start
  PayloadHeader header{};
  std::vector<uint8_t> script;  // what a good load hands out
  // File offsets of the header fields and of the body.
  size_t FieldAt(size_t offsetInPayload) const {
    return containerStart + payloadOffset + offsetInPayload;
  }
  size_t BodyAt() const { return FieldAt(PAYLOAD_HEADER_SIZE); }
};

// Packs SWEEP_SCRIPT (or its tokenised image) in the given form into the
// built launcher's note.
PackedFile PackSweepScript(const StoredForm& form);

// How a launcher process ended.
struct ChildEnd {
  int exitStatus = -1;  // 0..255, or -1 when a signal ended it
  int signal = 0;
  long peakKib = 0;  // its maximum resident set size
  std::string out, err;
};

// Runs each argv as a launcher process, up to `parallel` at a time, with
// standard input /dev/null and its output in files; all of them at once
// when parallel is 0. Returns their ends in argv order.
std::vector<ChildEnd> RunChildren(const std::vector<std::vector<std::string>>& argvs,
                                  size_t parallel);

// A process started and left running: its output goes to files that the
// test may read while it runs.
struct StartedChild {
  pid_t pid = -1;
  std::string outPath, errPath;
};
StartedChild StartChild(const std::vector<std::string>& argv, const std::string& folder);
ChildEnd FinishChild(const StartedChild& child);

// What a run of a damaged file may do: run SWEEP_SCRIPT unchanged (its
// output for the argument `tail` and status 42), or end with one of the
// launcher's numbered codes and that code's message (none for 1012 and
// 1017). Returns "" when the end is one of those, otherwise what is wrong.
std::string JudgeDamagedRun(const ChildEnd& end, const std::string& tail);

// The status a run ended with, as a launcher code, when its 8 bits are
// those of a code from 1000 to 1017; 0 otherwise.
int32_t LauncherCodeOf(int exitStatus);

// keldoran inspect run on each file, up to `parallel` at a time; their ends
// in the order of the paths.
std::vector<ChildEnd> InspectEach(const std::vector<std::string>& paths, size_t parallel);

// Whether inspect ended as running the file did: with the same code and
// message when the run ended in the reader's failure, with a report and
// status 0 when the run got as far as the script. "" when they agree,
// otherwise how they differ.
std::string JudgeInspectAgreement(const ChildEnd& run, const ChildEnd& inspect);
