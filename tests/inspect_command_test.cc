// keldoran inspect: a sound packed file is described from what the
// launcher's own reading finds; a damaged one ends with the launcher's own
// numbered message and status.

#include <gtest/gtest.h>
#include <zlib.h>

#include <zlib.h>
#include <algorithm>
#include <functional>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/tool_test_support.h"

namespace {

const char SCRIPT[] =
    "/* inspected, never run */\n"
    "say 'this line runs only in the executable'\n"
    "return 21\n";

class InspectForm : public testing::TestWithParam<StoredForm> {};

TEST_P(InspectForm, ASoundFileIsDescribed) {
  const StoredForm& form = GetParam();
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  std::vector<std::string> args = {"pack", dir + "/s.rex", "-o", dir + "/s"};
  for (const std::string& flag : PackFlags(form))
    args.push_back(flag);
  ASSERT_EQ(RunTool(args).exitStatus, 0);

  RunResult run = RunTool({"inspect", dir + "/s"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("this line runs"), std::string::npos);

  PayloadHeader header;
  std::vector<uint8_t> script;
  ASSERT_NO_FATAL_FAILURE(LoadPacked(dir + "/s", &header, &script));
  // The container is the descriptor of the note appended to the launcher.
  ContainerNote note;
  ASSERT_TRUE(NoteIn(ReadFile(dir + "/s"), &note));
  uint64_t container = note.descAt;
  EXPECT_EQ(note.noteAt, LauncherImage(form.shared).size());
  uint64_t storedLength = note.descSize - WRITTEN_PAYLOAD_OFFSET - PAYLOAD_HEADER_SIZE;
  size_t scriptLength = form.tokenised ? script.size() : strlen(SCRIPT);

  std::map<std::string, std::string> fields = ReportFields(run.out);
  EXPECT_EQ(fields["file"], dir + "/s");
  EXPECT_EQ(fields["launcher"],
            form.shared ? "shared (needs Regina installed where it runs)" : "self-contained");
  EXPECT_EQ(fields["container offset"],
            Format("%llu (0x%llX)", (unsigned long long)container, (unsigned long long)container));
  EXPECT_EQ(fields["container found"], "note .keldoran");
  EXPECT_EQ(fields["payload offset"],
            Format("0x%04X (file offset %llu)", WRITTEN_PAYLOAD_OFFSET,
                   (unsigned long long)(container + WRITTEN_PAYLOAD_OFFSET)));
  EXPECT_EQ(fields["form"], form.scrambled ? "scrambled" : "plain");
  EXPECT_EQ(fields["code form"],
            form.tokenised ? "tokenised (1), made by " + LauncherReginaVersion() : "source (2)");
  EXPECT_EQ(fields["stored length"], std::to_string(storedLength));
  EXPECT_EQ(fields["unpacked length"], std::to_string(scriptLength));
  EXPECT_EQ(fields["script length"], std::to_string(scriptLength));
  // The script's sum and the bytes of the tag KDX3.
  EXPECT_EQ(fields["checksum"],
            Format("ok (0x%04X)", (PayloadChecksum(script.data(), (uint32_t)script.size()) + 'K' +
                                   'D' + 'X' + '3') &
                                      0xFFFF));
  // The CRC-32 of the script, carried on over the header but itself.
  uint8_t raw[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(header, raw);
  uLong crc = crc32(0, script.data(), (uInt)script.size());
  crc = crc32(crc, raw, 32);
  EXPECT_EQ(fields["crc-32"], Format("ok (0x%08lX)", crc32(crc, raw + 36, 16)));
  EXPECT_EQ(fields["handed to Regina"],
            form.asFile ? "as a file read from memory (--as-file)" : "in storage");
  EXPECT_EQ(fields["architecture"], "x86-64 (ELF 64-bit little-endian)");
  EXPECT_EQ(fields["no-result status"], "1017");
  EXPECT_EQ(fields["container found"], "note .keldoran");
  EXPECT_EQ(fields["routines"], "0");
  EXPECT_EQ(fields.size(), 16u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, InspectForm, testing::ValuesIn(PACKED_FORMS), StoredFormId);

// The status for no result: the one chosen at pack time, or 1017 for a file
// packed before it could be chosen (no extension tag).
TEST(Inspect, TheStatusForNoResultIsShown) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  for (const char* status : {"0", "255", "17"}) {
    RunResult pack =
        RunTool({"pack", dir + "/s.rex", "-o", dir + "/s", "--no-result-status", status});
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    RunResult run = RunTool({"inspect", dir + "/s"});
    EXPECT_EQ(ReportFields(run.out)["no-result status"], status) << run.out;
  }

  PayloadHeader header;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  header.extensionTag = 0;
  header.noResultStatus = 5;                  // not read without the tag
  SealPayloadHeader(Bytes(SCRIPT), &header);  // the checksum of the script alone
  std::string old = WriteExecutable(dir + "/old", header, body);
  RunResult run = RunTool({"inspect", old});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::map<std::string, std::string> fields = ReportFields(run.out);
  EXPECT_EQ(fields["no-result status"], "1017 (packed before it could be chosen)");
  EXPECT_EQ(fields["crc-32"], "none (packed before it was stored)");
}

TEST(Inspect, AnyOtherCodeFormIsATokenisedImageWhoseMakerIsShownWhenKnown) {
  struct Case {
    uint32_t codeForm;
    std::string script;
    std::string shown;  // "" for damage
  };
  const Case cases[] = {
      // Source text under an image's code form is damage, as for the launcher.
      {0, "not an image at all", ""},
      {7, "Regina's Internal Format\r\n", "tokenised (7), not a Regina image"},  // cut short
      {4294967295u, TokenisedImage("return 1\n"), "tokenised (4294967295), made by "},
  };
  for (const Case& c : cases) {
    std::string path = WritePacked(TempDir() + "/p", c.script, c.codeForm, 0);
    RunResult run = RunTool({"inspect", path});
    if (c.shown.empty()) {
      EXPECT_EQ(run.exitStatus, Status8(1015)) << c.codeForm;
      EXPECT_EQ(run.err, "KELDORAN(1015): Runtime Corruption Detected\a\n");
      EXPECT_EQ(run.out, "");
      continue;
    }
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::string shown = ReportFields(run.out)["code form"];
    EXPECT_TRUE(shown.starts_with(c.shown)) << shown;
    // regina -c made that image: its version follows "made by".
    if (c.shown.ends_with("made by ")) {
      EXPECT_EQ(shown.substr(c.shown.size()), c.script.c_str() + 0x20);
    }
  }
}

// A way to damage a packed file, with the launcher's code and message.
struct Damage {
  const char* name;
  bool plain;  // applied to the plain or to the scrambled packed file
  std::function<void(std::vector<uint8_t>* file)> apply;
  int32_t code;
  std::string message;
};

TEST(Inspect, ADamagedFileEndsWithTheLaunchersMessageAndStatus) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  for (bool plain : {true, false}) {
    std::vector<std::string> args = {"pack", dir + "/s.rex", "-o",
                                     dir + (plain ? "/plain" : "/scrambled")};
    if (plain)
      args.push_back("--plain");
    ASSERT_EQ(RunTool(args).exitStatus, 0);
  }
  // Both notes begin where the launcher ends; the note pads the body to a
  // multiple of 4 bytes, so it is measured from the note's own size.
  const size_t container = LauncherImage().size() + NOTE_DESC_OFFSET;
  const size_t payload = WRITTEN_PAYLOAD_OFFSET;
  const size_t lx = container + WRITTEN_LFANEW;
  const size_t body = container + payload + PAYLOAD_HEADER_SIZE;
  ContainerNote plainNote, scrambledNote;
  ASSERT_TRUE(NoteIn(ReadFile(dir + "/plain"), &plainNote));
  ASSERT_TRUE(NoteIn(ReadFile(dir + "/scrambled"), &scrambledNote));
  ASSERT_EQ(scrambledNote.descAt, container);
  const size_t plainEnd = container + plainNote.descSize;
  const size_t scrambledEnd = container + scrambledNote.descSize;
  const unsigned long stored = scrambledEnd - body;
  const std::string path = dir + "/damaged";
  const char* name = path.c_str();

  const Damage damages[] = {
      {"no container but the build's", true,
       [&](auto* f) {
         f->resize(container);
         AppendEmptyContainer(f);
       },
       FATAL_NO_CODE, FATAL_TEXT(FATAL_NO_CODE, MSG_NO_CODE, name)},
      {"cut inside the MZ header", true, [&](auto* f) { f->resize(container + 30); },
       FATAL_READ_OLD_HEADER, FATAL_TEXT(FATAL_READ_OLD_HEADER, MSG_READ_OLD_HEADER, name)},
      {"ZM", true, [&](auto* f) { std::swap((*f)[container], (*f)[container + 1]); },
       FATAL_FIND_OLD_HEADER, FATAL_TEXT(FATAL_FIND_OLD_HEADER, MSG_FIND_OLD_HEADER, name)},
      {"cut inside the LX header", true, [&](auto* f) { f->resize(lx + 100); },
       FATAL_READ_NEW_HEADER, FATAL_TEXT(FATAL_READ_NEW_HEADER, MSG_READ_NEW_HEADER, name)},
      {"LE", true, [&](auto* f) { (*f)[lx + 1] = 'E'; }, FATAL_FIND_NEW_HEADER,
       FATAL_TEXT(FATAL_FIND_NEW_HEADER, MSG_FIND_NEW_HEADER, name)},
      {"magic swapped", true,
       [&](auto* f) { std::swap((*f)[container + payload], (*f)[container + payload + 1]); },
       FATAL_FIND_PAYLOAD_HEADER,
       FATAL_TEXT(FATAL_FIND_PAYLOAD_HEADER, MSG_FIND_PAYLOAD_HEADER, name)},
      {"body cut by 10 bytes", false, [&](auto* f) { f->resize(scrambledEnd - 10); },
       FATAL_READ_CODE,
       FATAL_TEXT(FATAL_READ_CODE, MSG_READ_CODE, stored - 10, stored, payload, name)},
      {"plain body changed", true, [&](auto* f) { (*f)[plainEnd - 1] ^= 0x01; }, FATAL_CORRUPT,
       FATAL_TEXT(FATAL_CORRUPT, MSG_CORRUPT)},
      // The first stream byte loses the 8 that zlib needs in its low four bits.
      {"scrambled stream broken", false, [&](auto* f) { (*f)[body] ^= 0x08; }, FATAL_DECOMPRESS,
       FATAL_TEXT(FATAL_DECOMPRESS, MSG_DECOMPRESS, Z_DATA_ERROR)},
  };

  for (const Damage& d : damages) {
    std::vector<uint8_t> file = ReadFile(dir + (d.plain ? "/plain" : "/scrambled"));
    d.apply(&file);
    WriteFile(path, file, 0755);

    RunResult run = RunTool({"inspect", path});
    EXPECT_EQ(run.exitStatus, Status8(d.code)) << d.name;
    EXPECT_EQ(run.err, d.message) << d.name;
    EXPECT_EQ(run.out, "") << d.name;
    // The launcher itself ends the same way on the same file.
    EXPECT_EQ(RunProgram({path}).exitStatus, run.exitStatus) << d.name;
  }
}

// A file from someone else may name its routines with any bytes but "/"
// and NUL: the report shows each on its own line, and no control byte of a
// name reaches the terminal.
TEST(Inspect, RoutineNamesAreShownWithControlBytesEscaped) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"PLAIN.rex", "PLAIN.rex"},
      {"A\nroutines: 9\nroutine B", "A\\nroutines: 9\\nroutine B"},
      {"\x1b]0;a new title\a.rex", "\\x1B]0;a new title\\x07.rex"},
      {"\x1b[31mRED", "\\x1B[31mRED"},
      {"tab\there\rback\\slash", "tab\\there\\rback\\\\slash"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"c1 \xc2\x9b[2J", "c1 \\xC2\\x9B[2J"},
      {"raw \x9b[2J", "raw \\x9B[2J"},
      {"overlong \xc0\xaf cut \xe2\x82", "overlong \\xC0\\xAF cut \\xE2\\x82"},
  };
  std::vector<std::vector<uint8_t>> texts;
  std::vector<RoutineSource> routines;
  for (const Case& c : cases) {
    texts.push_back(Bytes("return 1\n"));
    routines.push_back({c.name, texts.back()});
  }
  std::vector<uint8_t> script = Bytes("return 0\n");
  PayloadHeader header;
  std::vector<uint8_t> body, area;
  ASSERT_TRUE(PackPayload(script, CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  ASSERT_TRUE(PackRoutines(script, routines, false, &header, &area));
  std::vector<uint8_t> file = LauncherImage();
  AppendContainer(header, body, &file, area);
  std::string path = TempDir() + "/named";
  WriteFile(path, file, 0755);

  RunResult run = RunTool({"inspect", path});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.out.substr(at, end - at));
  std::vector<std::string> shown;
  for (const std::string& line : lines)
    if (line.starts_with("routine ") && line.find(": stored ") != std::string::npos)
      shown.push_back(line.substr(8, line.rfind(": stored ") - 8));
  ASSERT_EQ(shown.size(), std::size(cases)) << run.out;
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], cases[i].shown) << i;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "routines: " + std::to_string(std::size(cases))),
            1);
  for (char c : run.out)
    EXPECT_TRUE(c == '\n' || (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F)) << int(c);
  EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos);
  // The launcher takes the same names: the file runs.
  EXPECT_EQ(RunProgram({path}).exitStatus, 0);
}

TEST(Inspect, AMissingFileEndsWithTheLaunchersOpenMessage) {
  std::string path = TempDir() + "/missing";
  RunResult run = RunTool({"inspect", path});
  EXPECT_EQ(run.exitStatus, Status8(FATAL_OPEN));
  EXPECT_EQ(run.err, FATAL_TEXT(FATAL_OPEN, MSG_OPEN, path.c_str()));
}

}  // namespace
