// keldoran pack --data and what a packed file does with its data beyond
// what regina shows: the refusals, inspect's list, extract --folder and
// packing its folder again, the warnings, damage to a data entry, writing
// over a packed name, and child processes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "payload/payload.h"
#include "tests/tool_test_support.h"

namespace {

// A program folder: prog/main.rex reading prog/input.txt and the folder
// prog/data, with a routine, and a file outside the folder.
struct Layout {
  // exe lies beside prog, not in it, so the output never lands among the program's own files. The
  // one case that wants that names its own output.
  std::string dir, prog, script, exe;
};

Layout MakeLayout(const std::string& main = "say linein('input.txt')\nreturn 0\n") {
  Layout layout;
  layout.dir = TempDir();
  layout.prog = layout.dir + "/prog";
  layout.script = layout.prog + "/main.rex";
  layout.exe = layout.dir + "/out";
  mkdir(layout.prog.c_str(), 0755);
  mkdir((layout.prog + "/data").c_str(), 0755);
  mkdir((layout.prog + "/data/deep").c_str(), 0755);
  WriteFile(layout.script, main);
  WriteFile(layout.prog + "/input.txt", "alpha\nbeta\n");
  WriteFile(layout.prog + "/data/b.txt", "bee\n");
  // The length is given because the first byte is NUL: built from the bare literal, the string
  // would be empty.
  WriteFile(layout.prog + "/data/a.bin", std::string("\0\1\2\3", 4));
  WriteFile(layout.prog + "/data/deep/c.txt", "");
  WriteFile(layout.prog + "/TWICE.rex", "return arg(1) * 2\n");
  WriteFile(layout.dir + "/outside.txt", "outside\n");
  return layout;
}

// Leaves the exit status to the caller. The extra arguments go after the output name, so they may
// be flags or --data pairs.
RunResult Pack(const Layout& layout, std::vector<std::string> more) {
  std::vector<std::string> args = {"pack", layout.script, "-o", layout.exe};
  args.insert(args.end(), more.begin(), more.end());
  return RunTool(args);
}

// Runs each case in its own layout and checks three things: status 1, the expected phrase in
// standard error, and an output path left as it was before the run.
TEST(DataFilesTest, RefusesBadDataWithStatusOneAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> data;  // relative to the layout's folder
    const char* says;
  };
  // The two duplicate cases differ in how the second copy arrives: the same path given twice, or
  // data/b.txt found once through its folder and once by its own name.
  const Case CASES[] = {
      {"an absolute name outside the folder", {"@/outside.txt"}, "climb out"},
      {"a name that climbs out with ..", {"prog/../outside.txt"}, "climb out"},
      {"a folder that climbs out", {"prog/.."}, "climb out"},
      {"one file twice", {"prog/input.txt", "prog/input.txt"}, "two data files are named"},
      {"a file and its folder", {"prog/data", "prog/data/b.txt"}, "two data files are named"},
      {"a missing file", {"prog/none.txt"}, "cannot read the data file"},
      {"a fifo", {"prog/fifo"}, "not a regular file"},
      {"a fifo inside a folder", {"prog/withfifo"}, "not a regular file"},
      {"the output itself", {"prog/self"}, "refusing to overwrite the data file"},
  };
  for (const Case& c : CASES) {
    Layout layout = MakeLayout();
    // Nothing ever opens this fifo for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(mkfifo((layout.prog + "/fifo").c_str(), 0644), 0);
    mkdir((layout.prog + "/withfifo").c_str(), 0755);
    // This one is never named on the command line; it is met only when the packer goes through the
    // folder withfifo.
    ASSERT_EQ(mkfifo((layout.prog + "/withfifo/f").c_str(), 0644), 0);
    std::vector<std::string> more;
    // Both branches give absolute paths: '@/outside.txt' becomes dir/outside.txt, and
    // 'prog/none.txt' becomes dir/prog/none.txt.
    for (const std::string& path : c.data)
      more.insert(more.end(), {"--data", path[0] == '@' ? layout.dir + path.substr(1)
                                                        : layout.dir + "/" + path});
    std::string output = layout.exe;
    // Here one path is both data and output. The file must exist beforehand, so that its old text
    // can show it was left alone.
    if (c.data[0] == "prog/self") {
      WriteFile(layout.prog + "/self", "old\n");
      output = layout.prog + "/self";
    }
    std::vector<std::string> args = {"pack", layout.script, "-o", output};
    args.insert(args.end(), more.begin(), more.end());
    RunResult run = RunTool(args);
    EXPECT_EQ(run.exitStatus, 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    // A refused pack must not create the usual output; where the output already existed, its four
    // old bytes must remain.
    if (output == layout.exe)
      EXPECT_FALSE(FileExists(layout.exe)) << c.name;
    else
      EXPECT_EQ(ReadFile(output), std::vector<uint8_t>({'o', 'l', 'd', '\n'})) << c.name;
  }
}

TEST(DataFilesTest, InspectListsTheDataFilesWithTheirLengths) {
  Layout layout = MakeLayout();
  // Both stored forms must list the same names and lengths; only the word for the form differs.
  for (bool plain : {false, true}) {
    std::vector<std::string> more = {"--data", layout.prog + "/input.txt", "--data",
                                     layout.prog + "/data"};
    if (plain)
      more.push_back("--plain");
    RunResult packing = Pack(layout, more);
    ASSERT_EQ(packing.exitStatus, 0) << packing.err;
    RunResult inspect = RunTool({"inspect", layout.exe});
    ASSERT_EQ(inspect.exitStatus, 0) << inspect.err;
    std::map<std::string, std::string> fields = ReportFields(inspect.out);
    EXPECT_EQ(fields["routines"], "0");
    // input.txt counts as one and the folder data gives three, deep/c.txt included. TWICE.rex was
    // not named to the packer, so it counts neither here nor as a routine.
    EXPECT_EQ(fields["data files"], "4");
    // A folder's files in the order of their names, after the file named first.
    const char* form = plain ? "plain" : "scrambled";
    struct Expected {
      const char* name;
      size_t length;
    };
    const Expected EXPECTED[] = {
        {"input.txt", 11}, {"data/a.bin", 4}, {"data/b.txt", 4}, {"data/deep/c.txt", 0}};
    // Each search starts where the last entry was found, so an entry listed out of order is not
    // found and the test fails.
    size_t at = 0;
    for (const Expected& e : EXPECTED) {
      std::string head = Format("data %s: stored ", e.name);
      size_t found = inspect.out.find(head, at);
      ASSERT_NE(found, std::string::npos) << e.name << "\n" << inspect.out;
      // Cuts out the one line, so that the form, length and checksum cannot be matched in another
      // entry's line.
      std::string line = inspect.out.substr(found, inspect.out.find('\n', found) - found);
      EXPECT_NE(line.find(Format("(%s), length %zu, checksum ok", form, e.length)),
                std::string::npos)
          << line;
      at = found;
    }
  }
}

TEST(DataFilesTest, ExtractWritesTheWholeProgramAndPackingItAgainGivesTheSameBytes) {
  for (bool plain : {false, true}) {
    Layout layout = MakeLayout("say TWICE(21) linein('input.txt')\nreturn 0\n");
    // These names are relative, so the same arguments work both in the program's folder and later
    // in the extracted one.
    std::vector<std::string> options = {"--data", "input.txt", "--data", "data"};
    if (plain)
      options.push_back("--plain");
    std::vector<std::string> pack = {"pack", "main.rex", "TWICE.rex", "-o", layout.exe};
    pack.insert(pack.end(), options.begin(), options.end());
    RunResult packing = RunTool(pack, layout.prog);
    ASSERT_EQ(packing.exitStatus, 0) << packing.err;

    std::string folder = layout.dir + "/back";
    RunResult extract = RunTool({"extract", layout.exe, "--folder", folder, "-o", "main.rex"});
    ASSERT_EQ(extract.exitStatus, 0) << extract.err;
    // Only the top level is listed here, which also shows that nothing extra was written there;
    // the loop below compares the contents, sub-folders included.
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{"TWICE.rex", "data", "input.txt", "main.rex"}));
    for (const char* name :
         {"main.rex", "TWICE.rex", "input.txt", "data/a.bin", "data/b.txt", "data/deep/c.txt"})
      EXPECT_EQ(ReadFile(folder + "/" + name), ReadFile(layout.prog + "/" + name)) << name;

    std::string again = layout.dir + "/again";
    // Index 4 is the value of -o, after pack, the two scripts and the flag. Adding a script before
    // it would move it.
    pack[4] = again;
    packing = RunTool(pack, folder);
    ASSERT_EQ(packing.exitStatus, 0) << packing.err;
    EXPECT_EQ(ReadFile(again), ReadFile(layout.exe)) << (plain ? "plain" : "scrambled");

    // A second extract into the same folder replaces nothing.
    WriteFile(folder + "/data/b.txt", "changed\n");
    // b.txt was changed first because an overwrite with identical bytes could not be seen.
    extract = RunTool({"extract", layout.exe, "--folder", folder, "-o", "main.rex"});
    EXPECT_EQ(extract.exitStatus, 1);
    EXPECT_NE(extract.err.find("exists: nothing written"), std::string::npos) << extract.err;
    EXPECT_EQ(ReadFile(folder + "/data/b.txt"),
              std::vector<uint8_t>({'c', 'h', 'a', 'n', 'g', 'e', 'd', '\n'}));
  }
}

// A warning needs a whole literal as the file argument and an existing file that was not packed.
// Names held in variables or built with ||, files that do not exist, and text inside comments give
// none.
TEST(DataFilesTest, WarnsAboutLiteralNamesBesideTheScriptThatAreNotPacked) {
  struct Case {
    const char* main;
    std::vector<std::string> data;  // in the program's folder
    const char* warning;            // the file named, or "" for none
  };
  const Case CASES[] = {
      {"say linein('input.txt')\n", {}, "input.txt in LINEIN"},
      {"say lines('data/b.txt')\n", {}, "data/b.txt in LINES"},
      {"say charin('data/a.bin', 1, 2)\n", {}, "data/a.bin in CHARIN"},
      {"say chars(\"input.txt\")\n", {}, "input.txt in CHARS"},
      {"call lineout 'input.txt', 'x'\n", {}, "input.txt in LINEOUT"},
      {"say stream('input.txt', 'c', 'query size')\n", {}, "input.txt in STREAM"},
      {"say linein('input.txt')\n", {"input.txt"}, ""},
      {"say linein('data/b.txt')\n", {"data"}, ""},
      {"f = 'input' || '.txt'\nsay linein(f)\n", {}, ""},
      {"say linein('inp' || 'ut.txt')\n", {}, ""},
      {"say linein('none.txt')\n", {}, ""},
      {"/* linein('input.txt') */ say 'input.txt'\n", {}, ""},
  };
  for (const Case& c : CASES) {
    Layout layout = MakeLayout(c.main);
    std::vector<std::string> more;
    for (const std::string& name : c.data)
      more.insert(more.end(), {"--data", layout.prog + "/" + name});
    // A warning does not fail the pack: the status is 0 in every case.
    RunResult packing = Pack(layout, more);
    ASSERT_EQ(packing.exitStatus, 0) << c.main << packing.err;
    if (*c.warning == '\0') {
      EXPECT_EQ(packing.err.find("warning"), std::string::npos) << c.main << packing.err;
      continue;
    }
    std::string file = c.warning;
    // Keeps what precedes the first space: 'data/b.txt in LINES' becomes 'data/b.txt'. A file name
    // with a space in it would be cut short.
    file.resize(file.find(' '));
    EXPECT_NE(packing.err.find(Format("keldoran: warning: %s names the file %s",
                                      layout.script.c_str(), c.warning)),
              std::string::npos)
        << c.main << packing.err;
    // The warning must also give the option that would pack the file; the newline in the pattern
    // makes the path the end of its line.
    EXPECT_NE(packing.err.find("--data " + layout.prog + "/" + file + "\n"), std::string::npos)
        << packing.err;
  }
}

// Where each data file's stored body lies in a packed file.
std::vector<DataFile> DataFilesOf(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr);
  // The file is closed straight after this, so callers use the entries for their names, offsets
  // and lengths.
  Payload payload = ReadPayload(file);
  fclose(file);
  EXPECT_EQ(payload.failure.code, 0);
  return payload.dataFiles;
}

// Flips one bit at a time in a packed file and expects the same fatal message each time, with
// nothing on standard output: the script's first act is to print 'started'.
TEST(DataFilesTest, DamageToADataEntryEndsTheRunBeforeTheScriptStarts) {
  Layout layout = MakeLayout("say 'started'\nreturn 0\n");
  for (bool shared : {false, true}) {
    std::vector<std::string> more = {"--data", layout.prog + "/input.txt"};
    if (shared)
      more.push_back("--shared");
    ASSERT_EQ(Pack(layout, more).exitStatus, 0);
    // Each round of damage starts from a copy of these bytes, so that faults do not add up.
    std::vector<uint8_t> sound = ReadFile(layout.exe);
    std::vector<DataFile> files = DataFilesOf(layout.exe);
    ASSERT_EQ(files.size(), 1u);
    uint64_t body = files[0].offset;
    // An entry is a fixed-size header, then the name, then the body, so the header is found by
    // stepping back from the body. For input.txt that is 9 bytes of name and then
    // ROUTINE_ENTRY_SIZE. The byte just before the body is therefore the name's last.
    uint64_t entry = body - files[0].name.size() - ROUTINE_ENTRY_SIZE;
    struct Damage {
      const char* what;
      uint64_t at;
    };
    const Damage DAMAGE[] = {{"the body's first byte", body},
                             {"the body's last byte", body + files[0].storedLength - 1},
                             {"the name", body - 1},
                             {"the kind", entry + 2},
                             {"the length", entry + 8}};
    for (const Damage& d : DAMAGE) {
      std::vector<uint8_t> bytes = sound;
      // XOR with a nonzero mask changes the byte whatever its value was; storing a fixed value
      // might leave it the same.
      bytes[d.at] ^= 0x10;
      WriteFile(layout.exe, bytes, 0755);
      RunResult run = RunProgram({layout.exe});
      EXPECT_EQ(run.exitStatus, Status8(FATAL_CORRUPT)) << d.what;
      EXPECT_EQ(run.out, "") << d.what;
      EXPECT_EQ(run.err, FATAL_TEXT(FATAL_CORRUPT, MSG_CORRUPT)) << d.what;
    }
  }
}

TEST(DataFilesTest, WritingGoesToDiskAndChildProcessesSeeOnlyTheDisk) {
  Layout layout = MakeLayout(
      "say 'child:'\n"
      "address system 'test -e input.txt && echo seen || echo unseen'\n"
      "call lineout 'input.txt', 'written'\n"
      "call lineout 'input.txt'\n"
      "say linein('input.txt', 1)\n"
      "return 0\n");
  for (bool shared : {false, true}) {
    std::vector<std::string> more = {"--data", layout.prog + "/input.txt"};
    if (shared)
      more.push_back("--shared");
    ASSERT_EQ(Pack(layout, more).exitStatus, 0);
    std::vector<uint8_t> packed = ReadFile(layout.exe);
    // A new folder for each launcher: the input.txt written in the first round would otherwise
    // make the second child print 'seen'.
    std::string empty = TempDir();
    RunResult run = RunProgram({"/usr/bin/env", "-C", empty, layout.exe});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "child:\nunseen\nwritten\n");
    EXPECT_EQ(ReadFile(empty + "/input.txt"),
              std::vector<uint8_t>({'w', 'r', 'i', 't', 't', 'e', 'n', '\n'}));
    // The package is as it was.
    EXPECT_EQ(ReadFile(layout.exe), packed);
    // The write must land in the current folder only, not in the folder that the data was packed
    // from.
    EXPECT_EQ(ReadFile(layout.prog + "/input.txt"),
              std::vector<uint8_t>({'a', 'l', 'p', 'h', 'a', '\n', 'b', 'e', 't', 'a', '\n'}));
  }
}

}  // namespace
