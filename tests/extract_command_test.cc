// keldoran extract: the script that a packed file carries comes back byte
// for byte, and packs again to the same file; an image only when asked for;
// a damaged file ends as inspect ends on it and nothing is written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <functional>

#include "tests/tool_test_support.h"

namespace {

// Bytes that a careless copy would change: CR LF and a lone CR, a tab,
// bytes above 127 (in a string, where REXX allows them), trailing blanks,
// and no line end after the last line.
const std::string SCRIPT =
    "/* extracted */ parse arg who\r\n"
    "say 'hello \xE9\xFF' who\t  \n"
    "\r"
    "return length(who)";

std::vector<std::string> Args(std::vector<std::string> args, const StoredForm& form) {
  for (const std::string& flag : PackFlags(form))
    args.push_back(flag);
  return args;
}

class ExtractForm : public testing::TestWithParam<StoredForm> {};

TEST_P(ExtractForm, TheScriptComesBackAsItWasPackedAndPacksToTheSameBytes) {
  const StoredForm& form = GetParam();
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  RunResult pack = RunTool(Args({"pack", dir + "/s.rex", "-o", dir + "/s"}, form));
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;

  if (form.tokenised) {
    // Only the image is there: said, and nothing written without --image.
    RunResult refused = RunTool({"extract", dir + "/s", "-o", dir + "/out"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "keldoran: " + dir +
                               "/s carries Regina's tokenised image of its script, not the "
                               "source: nothing written (--image writes the image)\n");
    EXPECT_FALSE(FileExists(dir + "/out"));

    RunResult run = RunTool({"extract", dir + "/s", "--image", "-o", dir + "/s.image"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<uint8_t> image = ReadFile(dir + "/s.image");
    EXPECT_TRUE(std::string(image.begin(), image.end()).starts_with(REGINA_IMAGE_MARK));
    // regina -e runs the image as regina runs the source.
    RunResult fromImage = RunProgram({"/usr/bin/regina", "-e", dir + "/s.image", "Ada"});
    RunResult fromSource = RunProgram({"/usr/bin/regina", dir + "/s.rex", "Ada"});
    EXPECT_EQ(fromImage.out, fromSource.out);
    EXPECT_EQ(fromImage.exitStatus, fromSource.exitStatus);
    EXPECT_EQ(fromImage.exitStatus, 3) << fromImage.err;
    // pack takes source text only, so an image does not pack back.
    RunResult repack = RunTool({"pack", dir + "/s.image", "-o", dir + "/again"});
    EXPECT_EQ(repack.exitStatus, 1);
    EXPECT_FALSE(FileExists(dir + "/again"));
    return;
  }

  RunResult run = RunTool({"extract", dir + "/s", "-o", dir + "/back.rex"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir + "/back.rex"), Bytes(SCRIPT));
  RunResult toStdout = RunTool({"extract", dir + "/s", "-o", "-"});
  ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, SCRIPT);

  RunResult repack = RunTool(Args({"pack", dir + "/back.rex", "-o", dir + "/again"}, form));
  ASSERT_EQ(repack.exitStatus, 0) << repack.err;
  EXPECT_EQ(ReadFile(dir + "/again"), ReadFile(dir + "/s"));
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ExtractForm, testing::ValuesIn(PACKED_FORMS), StoredFormId);

// Without -o the output goes to the current folder under FILE's name, and a
// file already there, perhaps the source edited since, is left alone.
TEST(Extract, TheDefaultOutputIsNamedAfterTheFileAndReplacesNothing) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/tool"}).exitStatus, 0);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/image", "--tokenised"}).exitStatus, 0);

  std::string work = TempDir();
  EXPECT_EQ(RunTool({"extract", dir + "/tool"}, work).exitStatus, 0);
  EXPECT_EQ(RunTool({"extract", dir + "/image", "--image"}, work).exitStatus, 0);
  EXPECT_EQ(FolderEntries(work), (std::vector<std::string>{"image.image", "tool.rex"}));
  EXPECT_EQ(ReadFile(work + "/tool.rex"), Bytes(SCRIPT));
  // A script gets the mode of a new text: 0666 less the umask.
  mode_t mask = umask(0);
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat((work + "/tool.rex").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);

  WriteFile(work + "/tool.rex", "say 'edited since'\n");
  RunResult again = RunTool({"extract", dir + "/tool"}, work);
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.err,
            "keldoran: tool.rex exists: name the output with -o to replace it; nothing written\n");
  EXPECT_EQ(ReadFile(work + "/tool.rex"), Bytes("say 'edited since'\n"));
  // Named with -o, it is replaced.
  EXPECT_EQ(RunTool({"extract", dir + "/tool", "-o", "tool.rex"}, work).exitStatus, 0);
  EXPECT_EQ(ReadFile(work + "/tool.rex"), Bytes(SCRIPT));
}

TEST(Extract, ThePackedFileIsNotReplacedByItsScript) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/s"}).exitStatus, 0);
  std::vector<uint8_t> packed = ReadFile(dir + "/s");
  ASSERT_EQ(symlink((dir + "/s").c_str(), (dir + "/link").c_str()), 0);
  for (const std::string& output : {dir + "/s", dir + "/link"}) {
    RunResult run = RunTool({"extract", dir + "/s", "-o", output});
    EXPECT_EQ(run.exitStatus, 1) << output;
    EXPECT_EQ(run.err,
              "keldoran: refusing to overwrite " + dir + "/s with the script it carries\n");
    EXPECT_EQ(ReadFile(dir + "/s"), packed);
  }
}

// A way to damage a packed file, with the launcher's code and message.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>* file)> apply;
  int32_t code;
  std::string message;
};

TEST(Extract, ADamagedFileEndsAsInspectEndsAndNothingIsWritten) {
  std::string dir = TempDir();
  WriteFile(dir + "/s.rex", SCRIPT);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/plain", "--plain"}).exitStatus, 0);
  ASSERT_EQ(RunTool({"pack", dir + "/s.rex", "-o", dir + "/scrambled"}).exitStatus, 0);
  ContainerNote note;
  ASSERT_TRUE(NoteIn(ReadFile(dir + "/plain"), &note));
  const size_t end = note.descAt + note.descSize;
  const size_t body = note.descAt + WRITTEN_PAYLOAD_OFFSET + PAYLOAD_HEADER_SIZE;
  const std::string path = dir + "/damaged";
  const char* name = path.c_str();

  const Damage damages[] = {
      {"a launcher never packed",
       [&](auto* f) {
         f->resize(note.descAt);
         AppendEmptyContainer(f);
       },
       FATAL_NO_CODE, FATAL_TEXT(FATAL_NO_CODE, MSG_NO_CODE, name)},
      {"a script byte changed", [&](auto* f) { (*f)[end - 1] ^= 0x01; }, FATAL_CORRUPT,
       FATAL_TEXT(FATAL_CORRUPT, MSG_CORRUPT)},
      {"two script bytes swapped (the CRC-32 sees it)",
       [&](auto* f) { std::swap((*f)[body], (*f)[body + 1]); }, FATAL_CORRUPT,
       FATAL_TEXT(FATAL_CORRUPT, MSG_CORRUPT)},
      {"the body cut by 10 bytes", [&](auto* f) { f->resize(end - 10); }, FATAL_READ_CODE,
       FATAL_TEXT(FATAL_READ_CODE, MSG_READ_CODE, (unsigned long)(end - body - 10),
                  (unsigned long)(end - body), (unsigned long)WRITTEN_PAYLOAD_OFFSET, name)},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> file = ReadFile(dir + "/plain");
    d.apply(&file);
    WriteFile(path, file, 0755);
    RunResult inspect = RunTool({"inspect", path});
    WriteFile(dir + "/out.rex", "left as it was\n");

    for (const std::string& output : {dir + "/out.rex", std::string("-")}) {
      RunResult run = RunTool({"extract", path, "-o", output});
      EXPECT_EQ(run.exitStatus, Status8(d.code)) << d.name;
      EXPECT_EQ(run.exitStatus, inspect.exitStatus) << d.name;
      EXPECT_EQ(run.err, d.message) << d.name;
      EXPECT_EQ(run.out, "") << d.name;
    }
    EXPECT_EQ(ReadFile(dir + "/out.rex"), Bytes("left as it was\n")) << d.name;
    // With the default output, nothing appears either.
    std::string work = TempDir();
    EXPECT_EQ(RunTool({"extract", path}, work).exitStatus, Status8(d.code)) << d.name;
    EXPECT_EQ(FolderEntries(work), std::vector<std::string>{}) << d.name;
  }

  // A scrambled body that no longer inflates.
  std::vector<uint8_t> file = ReadFile(dir + "/scrambled");
  ASSERT_TRUE(NoteIn(file, &note));
  file[note.descAt + WRITTEN_PAYLOAD_OFFSET + PAYLOAD_HEADER_SIZE] ^= 0x08;
  WriteFile(path, file, 0755);
  RunResult run = RunTool({"extract", path, "-o", "-"});
  EXPECT_EQ(run.exitStatus, Status8(FATAL_DECOMPRESS));
  EXPECT_EQ(run.err, FATAL_TEXT(FATAL_DECOMPRESS, MSG_DECOMPRESS, Z_DATA_ERROR));
  EXPECT_EQ(run.out, "");

  std::string missing = dir + "/missing";
  run = RunTool({"extract", missing, "-o", "-"});
  EXPECT_EQ(run.exitStatus, Status8(FATAL_OPEN));
  EXPECT_EQ(run.err, FATAL_TEXT(FATAL_OPEN, MSG_OPEN, missing.c_str()));
}

}  // namespace
