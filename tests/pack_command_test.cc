// keldoran pack: every combination of --plain and --tokenised makes an
// executable that runs the script, holds what the launcher expects, and is
// the same bytes each time.

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstring>

#include "payload/payload.h"
#include "tests/tool_test_support.h"

namespace {

// Says its argument and returns 1000 plus its length, which a parent sees
// through the low 8 bits of the status only.
const char GREETER[] =
    "/* greeter */\n"
    "parse arg words\n"
    "say 'packed:' words\n"
    "return 1000 + length(words)\n";

std::string Pack(const StoredForm& form, const std::string& script, const std::string& output) {
  std::vector<std::string> args = {"pack", script, "-o", output};
  for (const std::string& flag : PackFlags(form))
    args.push_back(flag);
  RunResult run = RunTool(args);
  EXPECT_EQ(run.exitStatus, 0) << form.name << ": " << run.err;
  EXPECT_EQ(run.err, "") << form.name;
  return output;
}

class PackForm : public testing::TestWithParam<StoredForm> {};

TEST_P(PackForm, TheExecutableRunsTheScript) {
  const StoredForm& form = GetParam();
  std::string dir = TempDir();
  WriteFile(dir + "/greeter.rex", GREETER);
  std::string packed = Pack(form, dir + "/greeter.rex", dir + "/greeter");

  const std::vector<std::string> argumentLists[] = {{}, {"Ada"}, {"Ada", "Lovelace"}};
  for (const std::vector<std::string>& arguments : argumentLists) {
    std::vector<std::string> argv = {packed};
    std::string tail;
    for (const std::string& word : arguments) {
      argv.push_back(word);
      tail += (tail.empty() ? "" : " ") + word;
    }
    RunResult run = RunProgram(argv);
    EXPECT_EQ(run.signal, 0) << form.name << ": " << tail;
    EXPECT_EQ(run.out, "packed: " + tail + "\n") << form.name;
    EXPECT_EQ(run.exitStatus, Status8(1000 + static_cast<int32_t>(tail.size()))) << form.name;
    EXPECT_EQ(run.err, "") << form.name << ": " << tail;
  }
}

TEST_P(PackForm, TheContainerHoldsWhatTheLauncherReads) {
  const StoredForm& form = GetParam();
  std::string dir = TempDir();
  WriteFile(dir + "/greeter.rex", GREETER);
  std::string packed = Pack(form, dir + "/greeter.rex", dir + "/greeter");

  PayloadHeader header;
  std::vector<uint8_t> script;
  ASSERT_NO_FATAL_FAILURE(LoadPacked(packed, &header, &script));
  EXPECT_EQ(header.keyWord == KEY_MASK, !form.scrambled);
  if (form.tokenised) {
    EXPECT_EQ(header.codeForm, CODE_FORM_TOKENISED);
    std::string image(script.begin(), script.end());
    EXPECT_TRUE(image.starts_with("Regina's Internal Format\r\n"));
    // Made by the tool's Regina, which the self-contained launcher carries.
    EXPECT_EQ(image.c_str() + 0x20, LauncherReginaVersion());
  } else {
    EXPECT_EQ(header.codeForm, CODE_FORM_SOURCE);
    EXPECT_EQ(script, Bytes(GREETER));
  }
  EXPECT_EQ(header.unpackedLength, script.size());

  // The launcher, then the note with the container, padded to 4 bytes, up
  // to the end; only the note's section header moved to it.
  std::vector<uint8_t> file = ReadFile(packed);
  std::vector<uint8_t> image = LauncherImage(form.shared);
  ContainerNote note;
  ASSERT_TRUE(NoteIn(file, &note));
  ASSERT_GT(file.size(), image.size() + NOTE_DESC_OFFSET + WRITTEN_PAYLOAD_OFFSET);
  long fields = static_cast<long>(note.sectionHeaderAt + 0x18);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + fields, file.begin()));
  EXPECT_TRUE(std::equal(image.begin() + fields + 16, image.end(), file.begin() + fields + 16));
  EXPECT_EQ(note.noteAt, image.size());
  const uint8_t* container = file.data() + note.descAt;
  EXPECT_EQ(note.descSize, WRITTEN_PAYLOAD_OFFSET + PAYLOAD_HEADER_SIZE + header.storedLength);
  EXPECT_EQ(file.size() - note.descAt, (note.descSize + 3) & ~3u);
  EXPECT_EQ(GetLe(container + WRITTEN_LFANEW + LX_DEBUG_LENGTH, 4),
            PAYLOAD_HEADER_SIZE + header.storedLength);

  // The extension is tagged KDX3 and holds the usual status for no result
  // and the stored script's CRC-32 carried on over header bytes 0 to 31 and
  // 36 to 51; the flags say the form; the checksum adds the tag's bytes;
  // every header byte that nobody reads is zero.
  const uint8_t* raw = container + WRITTEN_PAYLOAD_OFFSET;
  EXPECT_EQ(memcmp(raw + 28, "KDX3", 4), 0) << form.name;
  uLong crc = crc32(0, script.data(), static_cast<uInt>(script.size()));
  crc = crc32(crc, raw, 32);
  EXPECT_EQ(header.scriptCrc, crc32(crc, raw + 36, 16));
  EXPECT_EQ(GetLe(raw + 16, 4), form.asFile ? 1u : 0u) << form.name;
  EXPECT_EQ(header.checksum, (PayloadChecksum(script.data(), static_cast<uint32_t>(script.size())) +
                              'K' + 'D' + 'X' + '3') &
                                 0xFFFF);
  EXPECT_EQ(header.noResultStatus, NO_RESULT_STATUS);
  for (auto [from, to] : {std::pair{2, 4}, {17, 20}, {22, 24}, {40, 52}})
    for (int i = from; i < to; ++i)
      EXPECT_EQ(raw[i], 0) << form.name << ": header byte " << i;

  struct stat status;
  ASSERT_EQ(stat(packed.c_str(), &status), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 07777, 0777u & ~mask);
}

TEST_P(PackForm, TheSameInputPacksToTheSameBytes) {
  const StoredForm& form = GetParam();
  std::string dir = TempDir();
  WriteFile(dir + "/greeter.rex", GREETER);
  std::vector<uint8_t> first = ReadFile(Pack(form, dir + "/greeter.rex", dir + "/first"));
  std::vector<uint8_t> second = ReadFile(Pack(form, dir + "/greeter.rex", dir + "/second"));
  EXPECT_EQ(first, second);

  // And the bytes follow the script: one changed character changes them.
  WriteFile(dir + "/other.rex", std::string(GREETER) + " ");
  EXPECT_NE(first, ReadFile(Pack(form, dir + "/other.rex", dir + "/other")));
}

INSTANTIATE_TEST_SUITE_P(EveryForm, PackForm, testing::ValuesIn(PACKED_FORMS), StoredFormId);

// --no-result-status: the packed file exits with the chosen status when the
// script returns nothing, and with the script's result otherwise.
TEST(PackNoResultStatus, TheChosenStatusReplaces1017) {
  struct Case {
    std::vector<std::string> flags;
    int32_t status;  // for no result
  };
  const Case cases[] = {
      {{}, 1017},
      {{"--no-result-status", "0"}, 0},
      {{"--no-result-status=255"}, 255},
      // Leading zeros, as many as given: the same number.
      {{"--no-result-status", "007"}, 7},
      {{"--no-result-status", "0007"}, 7},
      {{"--no-result-status=00000000000000000255"}, 255},
      {{"--no-result-status", "0000"}, 0},
      {{"--no-result-status", "42", "--tokenised"}, 42},
      {{"--no-result-status", "3", "--shared"}, 3},
      {{"--no-result-status", "9", "--shared", "--plain", "--tokenised"}, 9},
  };
  std::string dir = TempDir();
  WriteFile(dir + "/bare.rex",
            "parse arg how\nif how = 'exit' then exit\nif how = 7 then return 7\n");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pack", dir + "/bare.rex", "-o", dir + "/bare"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult pack = RunTool(args);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    EXPECT_EQ(pack.err, "");

    PayloadHeader header;
    std::vector<uint8_t> script;
    ASSERT_NO_FATAL_FAILURE(LoadPacked(dir + "/bare", &header, &script));
    EXPECT_EQ(header.noResultStatus, static_cast<uint32_t>(c.status));
    // Off its end, by a bare EXIT, and with a result.
    EXPECT_EQ(RunProgram({dir + "/bare"}).exitStatus, Status8(c.status)) << c.status;
    EXPECT_EQ(RunProgram({dir + "/bare", "exit"}).exitStatus, Status8(c.status)) << c.status;
    EXPECT_EQ(RunProgram({dir + "/bare", "7"}).exitStatus, 7) << c.status;
  }
}

// Warnings: the file is written and works, status 0, one line each on
// standard error. A name that is only mentioned warns of nothing.
TEST(PackWarnings, CallsThatCannotWorkAreWarnedOf) {
  auto rxFuncAdd = [](const std::string& module) {
    return "keldoran: warning: s.rex calls RxFuncAdd for " + module +
           ", but a self-contained file can load no function package but RexxUtil; --shared "
           "makes a file that can\n";
  };
  const std::string moduleB = rxFuncAdd("the module \"b\"");
  const std::string sourceLine =
      "keldoran: warning: s.rex calls SOURCELINE, but a tokenised image carries no source lines\n";
  struct Case {
    const char* script;
    std::vector<std::string> flags;
    std::string warnings;
  };
  const Case cases[] = {
      // RexxUtil, which the self-contained launcher carries, under the names
      // regina takes for it.
      {"call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\nreturn 0", {}, ""},
      {"call RxFuncAdd 'SysLoadFuncs', 'regutil', 'SysLoadFuncs'\nreturn 0", {}, ""},
      {"rc = rxfuncadd('SysLoadFuncs', 'REXXUTIL', 'SysLoadFuncs')\nreturn 0", {}, ""},
      {"call RxFuncAdd SysLoadFuncs, RexxUtil, SysLoadFuncs\nreturn 0", {}, ""},
      // Any other module, named once however often it is loaded.
      {"call RxFuncAdd 'SockLoadFuncs', 'rxsock', 'SockLoadFuncs'\n"
       "call RxFuncAdd 'SockInit', 'rxsock'\nreturn 0",
       {},
       rxFuncAdd("the module \"rxsock\"")},
      {"call RxFuncAdd 'SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs'\n"
       "if rxfuncadd('x', 'y', 'z') then nop\nreturn 0",
       {"--plain"},
       rxFuncAdd("the module \"y\"")},
      {"call RxFuncAdd 'SysLoadFuncs', 'REGUTIL', 'SysLoadFuncs'\nreturn 0",
       {},
       rxFuncAdd("the module \"REGUTIL\"")},
      {"call RxFuncAdd SysLoadFuncs, regutil, SysLoadFuncs\nreturn 0",
       {},
       rxFuncAdd("the module \"REGUTIL\"")},
      {"m = 'RexxUtil'; call RxFuncAdd 'SysLoadFuncs', m || '', 'SysLoadFuncs'\nreturn 0",
       {},
       rxFuncAdd("a module named by an expression")},
      {"call RxFuncAdd 'SysLoadFuncs'\nreturn 0", {}, rxFuncAdd("a module named by an expression")},
      // A symbol stands for the one literal assigned to it, never for its name.
      {"DLL = 'RexxUtil'; call RxFuncAdd 'SysLoadFuncs', DLL, 'SysLoadFuncs'\nreturn 0", {}, ""},
      {"if x then dll = 'RexxUtil'\nelse dll = \"RexxUtil\"\n"
       "call RxFuncAdd 'SysLoadFuncs', DLL, 'SysLoadFuncs'\nreturn 0",
       {},
       ""},
      {"DLL = 'rxsock'\ncall RxFuncAdd 'SockLoadFuncs', DLL, 'SockLoadFuncs'\nreturn 0",
       {},
       rxFuncAdd("the module \"rxsock\"")},
      {"DLL = 'RexxUtil'; DLL = 'rxsock'; call RxFuncAdd 'x', DLL, 'y'\nreturn 0",
       {},
       rxFuncAdd("a module named by an expression")},
      {"DLL = 'Rexx' || 'Util'; call RxFuncAdd 'x', DLL, 'y'\nreturn 0",
       {},
       rxFuncAdd("a module named by an expression")},
      {"parse arg DLL\ncall RxFuncAdd 'x', DLL, 'y'\nreturn 0",
       {},
       rxFuncAdd("a module named by an expression")},
      {"call RxFuncAdd 'SockLoadFuncs', 'rxsock', 'SockLoadFuncs'\nreturn 0", {"--shared"}, ""},
      // Told from the launcher itself, however it was named.
      {"call RxFuncAdd 'a', 'b', 'c'\nreturn 0", {"--launcher", LauncherPath(true)}, ""},
      {"call RxFuncAdd 'a', 'b', 'c'\nreturn 0", {"--launcher", LauncherPath()}, moduleB},
      {"/* call RxFuncAdd 'a','b','c' */ return 0", {}, ""},
      {"say 'call RxFuncAdd'\nreturn 0", {}, ""},
      {"say sourceline(1)\nreturn 0", {"--tokenised"}, sourceLine},
      {"say sourceline(1)\nreturn 0", {}, ""},  // source text keeps its lines
      {"say 'SOURCELINE()'\nreturn 0", {"--tokenised"}, ""},
      {"call RxFuncAdd 'a', 'b', 'c'; n = SourceLine()\nreturn 0",
       {"--tokenised"},
       moduleB + sourceLine},
      {"call RxFuncAdd 'a', 'b', 'c'; n = SourceLine()\nreturn 0",
       {"--tokenised", "--shared"},
       sourceLine},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", c.script);
    std::vector<std::string> args = {"pack", "s.rex", "-o", "s"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult run = RunTool(args, dir);
    EXPECT_EQ(run.exitStatus, 0) << c.script;
    EXPECT_EQ(run.err, c.warnings) << c.script;
    EXPECT_TRUE(FileExists(dir + "/s")) << c.script;
  }
}

TEST(PackOutput, TheDefaultIsTheScriptsNameWithoutExtensionInTheCurrentFolder) {
  struct Case {
    const char* script;
    const char* output;
  };
  const Case cases[] = {
      {"hello.rex", "hello"},
      {"tool.v2.cmd", "tool.v2"},
      {"noext", "noext"},
      {".hidden", ".hidden"},  // a leading dot starts no extension
  };
  for (const Case& c : cases) {
    std::string scripts = TempDir(), here = TempDir();
    WriteFile(scripts + "/" + c.script, "return 5\n");
    RunResult run = RunTool({"pack", scripts + "/" + c.script}, here);
    EXPECT_EQ(run.exitStatus, 0) << c.script << ": " << run.err;
    EXPECT_EQ(FolderEntries(here), std::vector<std::string>{c.output}) << c.script;
    EXPECT_EQ(FolderEntries(scripts), std::vector<std::string>{c.script}) << c.script;
    EXPECT_EQ(RunProgram({here + "/" + c.output}).exitStatus, 5) << c.script;
  }
}

// As a linker does: 0777 less the umask, never more than the user allows.
TEST(PackOutput, TheModeIs0777LessTheUmask) {
  struct Case {
    mode_t mask;
    mode_t mode;
  };
  const Case cases[] = {
      {022, 0755},   // the usual one
      {077, 0700},   // a private user: no one else may read the output
      {002, 0775},   // a group that shares its files
      {0, 0777},     // nothing withheld
      {0111, 0666},  // a umask that takes execution leaves a file that cannot run
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/s.rex", "return 0\n");
    // An existing output does not pass its mode on: the new file replaces it.
    WriteFile(dir + "/s", "old", 0751);
    mode_t saved = umask(c.mask);  // inherited by the tool
    RunResult run = RunTool({"pack", dir + "/s.rex", "-o", dir + "/s"});
    umask(saved);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    struct stat status;
    ASSERT_EQ(stat((dir + "/s").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode) << "umask " << std::oct << c.mask;
  }
}

TEST(PackLauncher, APackedExecutableServesAsLauncherAndItsContainerIsReplaced) {
  std::string dir = TempDir();
  WriteFile(dir + "/first.rex", "say 'first'\nreturn 1\n");
  WriteFile(dir + "/second.rex", "say 'second'\nreturn 2\n");
  ASSERT_EQ(RunTool({"pack", dir + "/first.rex", "-o", dir + "/first"}).exitStatus, 0);
  RunResult run =
      RunTool({"pack", dir + "/second.rex", "--launcher", dir + "/first", "-o", dir + "/second"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_EQ(RunTool({"pack", dir + "/second.rex", "-o", dir + "/direct"}).exitStatus, 0);

  EXPECT_EQ(ReadFile(dir + "/second"), ReadFile(dir + "/direct"));
  RunResult second = RunProgram({dir + "/second"});
  EXPECT_EQ(second.out, "second\n");
  EXPECT_EQ(second.exitStatus, 2);
}

}  // namespace

namespace {

// A launcher built before the note: the container is appended after its
// image as before, and the tool says that strip will take it away.
TEST(PackCommand, ALauncherWithoutTheNoteGetsAnAppendedContainerAndAWarning) {
  std::string dir = TempDir();
  std::vector<uint8_t> launcher = LauncherWithoutNote();
  size_t imageEnd = launcher.size();
  AppendEmptyContainer(&launcher);
  WriteFile(dir + "/old-launcher", launcher, 0755);
  WriteFile(dir + "/greeter.rex", GREETER);

  RunResult pack = RunTool(
      {"pack", dir + "/greeter.rex", "--launcher", dir + "/old-launcher", "-o", dir + "/g"});
  EXPECT_EQ(pack.exitStatus, 0);
  EXPECT_EQ(pack.err, "keldoran: warning: the launcher " + dir +
                          "/old-launcher has no .keldoran note: the script was appended after "
                          "its image, and " +
                          dir + "/g will not survive strip\n");
  std::vector<uint8_t> file = ReadFile(dir + "/g");
  EXPECT_TRUE(
      std::equal(launcher.begin(), launcher.begin() + static_cast<long>(imageEnd), file.begin()));
  RunResult run = RunProgram({dir + "/g", "x"});
  EXPECT_EQ(run.out, "packed: x\n");
  EXPECT_EQ(run.exitStatus, Status8(1001));
  RunResult inspect = RunTool({"inspect", dir + "/g"});
  EXPECT_EQ(ReportFields(inspect.out)["container found"], "image end");
  EXPECT_EQ(ReportFields(inspect.out)["container offset"],
            Format("%zu (0x%zX)", imageEnd, imageEnd));

  // The warning is true: strip drops what follows the image.
  ASSERT_EQ(RunProgram({"/bin/sh", "-c", "strip '" + dir + "/g'"}).exitStatus, 0);
  EXPECT_EQ(RunProgram({dir + "/g"}).exitStatus, Status8(FATAL_READ_OLD_HEADER));
}

}  // namespace
