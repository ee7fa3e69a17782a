// What the tests share: ending the process in-process, running processes,
// temporary folders and packaged executables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "payload/writer.h"

// Thrown by the tests' EndProcess instead of ending the process.
struct ProcessEnded {
  int32_t status;
};

// What a call that ended the process left behind.
struct Ending {
  bool ended = false;       // false: the call returned
  int32_t status = 0;       // the status it ended with
  std::string errorOutput;  // every byte written to standard error
};

// Runs body with standard error captured, catching the end of the process.
Ending CaptureEnd(const std::function<void()>& body);

// A fresh folder inside the test program's scratch folder, which is removed
// when the program ends.
std::string TempDir();

void WriteFile(const std::string& path, std::span<const uint8_t> bytes, int mode = 0644);
void WriteFile(const std::string& path, const std::string& text, int mode = 0644);
std::vector<uint8_t> ReadFile(const std::string& path);
std::vector<uint8_t> Bytes(const std::string& text);

// The payload of a file as the reader finds it; a file that cannot be
// opened fails with FATAL_OPEN.
Payload ReadPayloadOf(const std::string& path);

// The built launchers (self-contained, or shared: on the installed Regina)
// and packaging tool.
std::string LauncherPath(bool shared = false);
std::string PackerPath();

// A built launcher's bytes (the shared one with shared): its ELF image, which carries the empty
// container in its .keldoran note. A container appended to it makes a file
// of the form that keldoran wrote before the note.
std::vector<uint8_t> LauncherImage(bool shared = false);

// The .keldoran note of a file in memory, as the reader finds it.
bool NoteIn(std::span<const uint8_t> bytes, ContainerNote* note);

// The self-contained launcher with container (AppendContainer's bytes) in
// its note, as keldoran packs it; *payloadAt is the file offset of the
// payload header.
std::vector<uint8_t> PackIntoBuiltLauncher(std::span<const uint8_t> container, size_t* payloadAt);

// Whether output was packed from launcher: it holds the launcher's bytes
// but for the offset and size in its note's section header (the note's new
// content follows the launcher's end).
bool PackedFrom(std::span<const uint8_t> launcher, std::span<const uint8_t> output);

// The launcher without its note: the section's type is changed, so that it
// is no longer one. What launchers looked like before the note.
std::vector<uint8_t> LauncherWithoutNote();

// Writes an executable: the launcher's image with a container holding the
// given header and body appended, as keldoran wrote files before the note
// (the reader takes a container there first). Returns path.
std::string WriteExecutable(const std::string& path, const PayloadHeader& header,
                            std::span<const uint8_t> body, bool shared = false);

// Packs a script (key 0: plain) with the header's flags and writes it as
// an executable at path.
std::string WritePacked(const std::string& path, const std::string& script,
                        uint32_t codeForm = CODE_FORM_SOURCE, uint32_t key = 0x1234ABCD,
                        bool shared = false, uint32_t flags = 0);

// Regina's tokenised image of a script, made by `regina -c`.
std::string TokenisedImage(const std::string& script);

// One of the ways a script is stored, with the launcher that runs it.
struct StoredForm {
  const char* name;     // "source, plain"
  const char* id;       // "SourcePlain", for a parameterised test's name
  bool tokenised;       // Regina's image (code form 1) instead of source text
  bool scrambled;       // compressed and scrambled instead of plain
  bool shared = false;  // the shared launcher instead of the self-contained one
  bool asFile = false;  // source handed to Regina as a file (pack --as-file)
};
// The six forms, with the self-contained launcher: source and image, plain
// and scrambled, and source as a file, plain and scrambled.
extern const StoredForm STORED_FORMS[6];
// The six forms with each launcher: for the tests that run packed files.
extern const StoredForm PACKED_FORMS[12];

// The flags word that the form's header carries.
uint32_t PayloadFlagsFor(const StoredForm& form);

// The options of keldoran pack that make a file of this form.
std::vector<std::string> PackFlags(const StoredForm& form);

// Names a parameterised test's case after its form.
std::string StoredFormId(const testing::TestParamInfo<StoredForm>& info);

// The path with every link resolved; the path itself when it cannot be.
std::string RealPath(const std::string& path);

// How a child process ended, and what it wrote.
struct RunResult {
  int exitStatus = -1;  // 0..255 when it exited, -1 otherwise
  int signal = 0;       // the signal that killed it, 0 when it exited
  std::string out, err;
};

// Runs argv[0] with argv, optionally with exactly the environment env.
// Standard input is /dev/null.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>* env = nullptr);

// The low 8 bits that a parent sees of an exit status.
constexpr int Status8(int32_t status) {
  return status & 255;
}

// Why a test that needs root and a private mount namespace (unshare -m)
// cannot run here, or "" when it can.
std::string WhyNoMountNamespace();
