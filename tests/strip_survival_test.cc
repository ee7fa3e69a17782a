// Packed files survive what strip tools and packaging do to executables:
// the container sits in a .keldoran note, which they keep and move, and the
// launcher follows the section header table to it. Every tool in the table
// runs on a packed file of each stored form; the file then runs as before
// and inspect still finds the note. Taking the section out by name ends
// with a launcher code, not a crash.

#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/tool_test_support.h"

namespace {

const char SCRIPT[] =
    "/* stripped */\n"
    "parse arg words\n"
    "say 'still here:' words\n"
    "return 40 + words(words)\n";

// A tool as a shell command run in the file's folder on the file "f".
struct Tool {
  const char* name;
  const char* program;  // skipped when it is not installed
  const char* command;
};

const Tool TOOLS[] = {
    {"strip", "strip", "strip f"},
    {"strip -s", "strip", "strip -s f"},
    {"strip --strip-unneeded", "strip", "strip --strip-unneeded f"},
    {"strip --strip-debug", "strip", "strip --strip-debug f"},
    // What dh_strip runs on an executable.
    {"dh_strip", "strip", "strip --remove-section=.comment --remove-section=.note f"},
    {"objcopy --strip-all", "objcopy", "objcopy --strip-all f"},
    {"install -s", "install", "install -s f g && mv g f"},
    // What rpm's find-debuginfo runs; it drops SHT_PROGBITS sections it does not know.
    {"eu-strip", "eu-strip", "eu-strip f"},
    {"debug file", "objcopy",
     "objcopy --only-keep-debug f f.debug && strip f && objcopy --add-gnu-debuglink=f.debug f"},
};

bool Installed(const char* program) {
  return RunProgram({"/bin/sh", "-c", std::string("command -v ") + program}).exitStatus == 0;
}

RunResult InFolder(const std::string& folder, const std::string& command) {
  return RunProgram({"/bin/sh", "-c", "cd '" + folder + "' && " + command});
}

std::string PackInto(const std::string& folder, const StoredForm& form) {
  WriteFile(folder + "/s.rex", SCRIPT);
  std::vector<std::string> args = {"pack", folder + "/s.rex", "-o", folder + "/f"};
  for (const std::string& flag : PackFlags(form))
    args.push_back(flag);
  RunResult pack = RunTool(args);
  EXPECT_EQ(pack.exitStatus, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  return folder + "/f";
}

class StripSurvival : public testing::TestWithParam<StoredForm> {};

TEST_P(StripSurvival, EveryToolLeavesARunnableFile) {
  const StoredForm& form = GetParam();
  for (const Tool& tool : TOOLS) {
    SCOPED_TRACE(tool.name);
    if (!Installed(tool.program)) {
      ADD_FAILURE() << tool.program << " is not installed (scripts/setup-debian installs it)";
      continue;
    }
    std::string folder = TempDir();
    std::string file = PackInto(folder, form);
    std::vector<uint8_t> before = ReadFile(file);

    RunResult strip = InFolder(folder, tool.command);
    ASSERT_EQ(strip.exitStatus, 0) << strip.err;
    EXPECT_NE(ReadFile(file), before) << "the tool changed nothing";

    RunResult run = RunProgram({file, "a", "b"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "still here: a b\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 42);

    RunResult inspect = RunTool({"inspect", file});
    EXPECT_EQ(inspect.exitStatus, 0) << inspect.err;
    std::map<std::string, std::string> fields = ReportFields(inspect.out);
    EXPECT_EQ(fields["container found"], "note .keldoran");
    EXPECT_EQ(fields["form"], form.scrambled ? "scrambled" : "plain");
  }
}

// The stored body of a packed file, as it lies in the file.
std::vector<uint8_t> StoredBody(const std::string& path) {
  Payload payload = ReadPayloadOf(path);
  EXPECT_EQ(payload.failure.code, 0) << path;
  std::vector<uint8_t> file = ReadFile(path);
  size_t at = payload.containerStart + payload.payloadOffset + PAYLOAD_HEADER_SIZE;
  if (at + payload.header.storedLength > file.size())
    return {};
  return {file.begin() + at, file.begin() + at + payload.header.storedLength};
}

bool Holds(const std::vector<uint8_t>& file, const std::vector<uint8_t>& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

// A packed file, stripped or not, serves as the launcher for the next pack:
// the output holds the new script and nothing of the old one, neither its
// text nor its stored body, wherever the strip tool moved the note. Without
// the strip the output is byte for byte what the bare launcher gives.
TEST_P(StripSurvival, RepackingLeavesNothingOfTheOldScript) {
  const StoredForm& form = GetParam();
  std::string folder = TempDir();
  const std::string oldText = "say 'the old secret 5b1f0e'\nreturn 7\n";
  WriteFile(folder + "/old.rex", oldText);
  WriteFile(folder + "/new.rex", "return 8\n");
  auto Pack = [&](const std::string& script, const std::string& output,
                  const std::string& launcher) {
    std::vector<std::string> args = {"pack", folder + "/" + script, "-o", folder + "/" + output};
    if (!launcher.empty())
      args.insert(args.end(), {"--launcher", folder + "/" + launcher});
    for (const std::string& flag : PackFlags(form))
      args.push_back(flag);
    RunResult pack = RunTool(args);
    EXPECT_EQ(pack.exitStatus, 0) << pack.err;
  };
  Pack("new.rex", "fresh", "");

  std::vector<const char*> commands = {"true"};  // unstripped first
  for (const Tool& tool : TOOLS)
    if (Installed(tool.program))
      commands.push_back(tool.command);
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    Pack("old.rex", "f", "");
    RunResult strip = InFolder(folder, command);
    ASSERT_EQ(strip.exitStatus, 0) << strip.err;
    std::vector<uint8_t> oldBody = StoredBody(folder + "/f");
    ASSERT_FALSE(oldBody.empty());
    ASSERT_TRUE(Holds(ReadFile(folder + "/f"), oldBody));

    Pack("new.rex", "g", "f");
    std::vector<uint8_t> repacked = ReadFile(folder + "/g");
    EXPECT_FALSE(Holds(repacked, oldBody)) << "the old stored body is still there";
    EXPECT_FALSE(Holds(repacked, Bytes("old secret"))) << "the old script is still there";
    if (std::string(command) == "true")
      EXPECT_EQ(repacked, ReadFile(folder + "/fresh"));
    RunResult run = RunProgram({folder + "/g"});
    EXPECT_EQ(run.exitStatus, 8) << run.err;
  }
}

// Asked to take the section away, strip does; the launcher then finds no
// container behind the image it has left.
TEST_P(StripSurvival, RemovingTheSectionEndsWithALauncherCode) {
  std::string folder = TempDir();
  std::string file = PackInto(folder, GetParam());
  RunResult strip = InFolder(folder, "strip -R .keldoran f");
  ASSERT_EQ(strip.exitStatus, 0) << strip.err;
  RunResult run = RunProgram({file});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitStatus, Status8(FATAL_READ_OLD_HEADER));
  EXPECT_EQ(run.err, FATAL_TEXT(FATAL_READ_OLD_HEADER, MSG_READ_OLD_HEADER, file.c_str()));
}

INSTANTIATE_TEST_SUITE_P(EveryForm, StripSurvival, testing::ValuesIn(STORED_FORMS), StoredFormId);

}  // namespace
