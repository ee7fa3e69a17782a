// A program that reads data files runs the same packed as from its folder:
// each program runs once as `regina main.rex` in a folder that holds its
// data, and once as a packed file, carrying that data, started in an empty
// folder; the two must agree in standard output, standard error (folders
// replaced) and exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/tool_test_support.h"

namespace {

struct Program {
  const char* name;
  const char* main;
  std::map<std::string, std::string> data;  // packed; in regina's folder unless onDisk says
  // Files on disk in the current folder of both runs (regina's holds its
  // data there): what the disk has wins over what was packed.
  std::map<std::string, std::string> onDisk;
  // Files beside both the script and the packed file.
  std::map<std::string, std::string> besideProgram;
};

// Every byte value, NUL, CR, LF and ^Z included.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes.push_back(static_cast<char>(255 - i));
  return bytes;
}

const std::string WORDS = "pear\napple\nfig\n";

// The programs that open files by their path beside the program close them
// before they end. The shared launcher's Regina crashes at the end when two
// streams left open have names in one bucket of its stream table, and these
// names hold the test's random folder (open_streams_at_end_test holds the
// self-contained launcher to ending well with such streams open).
#define CLOSE_ALL                                                \
  "CloseAll:\n"                                                  \
  "  do i = 1 to arg(); call stream arg(i), 'c', 'close'; end\n" \
  "  return\n"

const Program PROGRAMS[] = {
    {"the relative default name",
     "parse arg f\n"
     "if f = '' then f = 'input.txt'\n"
     "n = 0\n"
     "do while lines(f) > 0\n"
     "  n = n + 1\n"
     "  say n linein(f)\n"
     "end\n"
     "say 'after the end:' lines(f) '[' || linein(f) || ']' stream(f)\n"
     "return 0\n",
     {{"input.txt", WORDS}},
     {},
     {}},
    {"the PARSE SOURCE way",
     "parse source . . me\n"
     "here = left(me, lastpos('/', me))\n"
     "f = here || 'words.txt'\n"
     "say 'exists' stream(f, 'c', 'query exists')\n"
     "do while lines(f) > 0; say linein(f); end\n"
     "say 'size' stream(here'table/t.txt', 'c', 'query size')\n"
     "say linein(here'table/t.txt')\n"
     "say 'relative' stream('words.txt', 'c', 'query exists') '.'\n"
     "call CloseAll f, here'table/t.txt'\n"
     "return 0\n" CLOSE_ALL,
     {{"words.txt", WORDS}, {"table/t.txt", "row one\nrow two\n"}},
     {},
     {}},
    {"a sub-folder",
     "f = 'data/sub/table.txt'\n"
     "say stream(f, 'c', 'query exists')\n"
     "say chars(f) lines(f, 'c')\n"
     "say linein(f, 2)\n"
     "say linein('./data/sub/table.txt')\n"
     "say linein('data//sub/table.txt')\n"
     "say 'missing [' || stream('data/sub/none.txt', 'c', 'query exists') || ']'\n"
     "return 0\n",
     {{"data/sub/table.txt", "first\nsecond\nthird\n"}},
     {},
     {}},
    {"binary CHARIN",
     "f = 'bytes.bin'\n"
     "say chars(f)\n"
     "say c2x(charin(f, 1, 16))\n"
     "say chars(f)\n"
     "say c2x(charin(f, 200, 8))\n"
     "say c2x(charin(f))\n"
     "all = charin(f, 1, 256)\n"
     "say length(all) c2x(right(all, 4)) chars(f)\n"
     "say '[' || charin(f, 257, 1) || ']' stream(f)\n"
     "return 0\n",
     {{"bytes.bin", AllBytes()}},
     {},
     {}},
    {"LINES and STREAM queries",
     "f = 'input.txt'\n"
     "say 'size' stream(f, 'c', 'query size')\n"
     "before = stream(f, 'c', 'query datetime')\n"
     "say 'exists' stream(f, 'c', 'query exists')\n"
     "say 'lines' lines(f) lines(f, 'c') lines(f, 'n') 'chars' chars(f)\n"
     "say 'state' stream(f) stream(f, 's')\n"
     "say linein(f)\n"
     "say 'lines' lines(f, 'c') 'chars' chars(f)\n"
     "say 'datetime agrees' (stream(f, 'c', 'query datetime') = before) (before <> '')\n"
     "say 'size' stream(f, 'c', 'query size')\n"
     "say 'close' stream(f, 'c', 'close')\n"
     "say 'open' stream(f, 'c', 'open read') linein(f)\n"
     "say 'empty' chars('empty.txt') lines('empty.txt') stream('empty.txt', 'c', 'query size')\n"
     "return 0\n",
     {{"input.txt", WORDS}, {"empty.txt", ""}},
     {},
     {}},
    {"a file on disk as well: the disk wins",
     "say linein('input.txt')\n"
     "say stream('input.txt', 'c', 'query size')\n"
     "say linein('packed.txt')\n"
     "parse source . . me\n"
     "here = left(me, lastpos('/', me))\n"
     "say linein(here'beside.txt')\n"
     "call CloseAll 'input.txt', 'packed.txt', here'beside.txt'\n"
     "return 0\n" CLOSE_ALL,
     {{"input.txt", "packed copy\n"}, {"packed.txt", "only packed\n"}, {"beside.txt", "packed\n"}},
     {{"input.txt", "the disk's copy, longer\n"}},
     {{"beside.txt", "beside the program\n"}}},
    {"writing and reading back",
     "f = 'new.txt'\n"
     "say 'exists [' || stream(f, 'c', 'query exists') || ']'\n"
     "call lineout f, 'one'\n"
     "call lineout f, 'two'\n"
     "call lineout f\n"
     "say linein(f) linein(f) lines(f)\n"
     "call charout 'bin.out', 'ab'x || '00'x\n"
     "call charout 'bin.out'\n"
     "say c2x(charin('bin.out', 1, 3))\n"
     "say linein('input.txt')\n"
     "return 0\n",
     {{"input.txt", WORDS}},
     {},
     {}},
    {"SysFileSearch",
     "call RxFuncAdd 'SysFileSearch', 'regutil', 'SysFileSearch'\n"
     "call SysFileSearch 'p', 'input.txt', 'hit.', 'N'\n"
     "do i = 0 to hit.0; say hit.i; end\n"
     "call SysFileSearch 'ow', 'data/t.txt', 'row.'\n"
     "say row.0 row.1\n"
     "return 0\n",
     {{"input.txt", WORDS}, {"data/t.txt", "row one\nrow two\n"}},
     {},
     {}},
};

// Replaces every occurrence of from in text with to.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void WriteTree(const std::string& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
      mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0755);
    WriteFile(folder + "/" + name, text);
  }
}

struct Sides {
  RunResult regina, packed;
};

// Packs the program from one folder, runs regina on a copy of it with the
// files on disk written over, and the packed file in a folder of its own
// from a current folder that holds only the files on disk. HERE stands for
// each run's folders in both outputs.
Sides RunBothWays(const Program& program, const StoredForm& form) {
  std::string dir = TempDir();
  std::string source = dir + "/source", regina = dir + "/regina", bin = dir + "/bin",
              empty = dir + "/empty";
  for (const std::string& folder : {source, regina, bin, empty})
    mkdir(folder.c_str(), 0755);
  WriteFile(source + "/main.rex", program.main);
  WriteTree(source, program.data);
  WriteFile(regina + "/main.rex", program.main);
  WriteTree(regina, program.data);
  WriteTree(regina, program.onDisk);
  WriteTree(regina, program.besideProgram);
  WriteTree(empty, program.onDisk);
  WriteTree(bin, program.besideProgram);
  std::string exe = bin + "/program";
  std::vector<std::string> pack = {"pack", source + "/main.rex", "-o", exe};
  for (const auto& [name, text] : program.data)
    pack.insert(pack.end(), {"--data", source + "/" + name});
  for (const std::string& flag : PackFlags(form))
    pack.push_back(flag);
  RunResult packing = RunTool(pack);
  EXPECT_EQ(packing.exitStatus, 0) << packing.err;

  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  Sides sides;
  sides.regina =
      RunProgram({"/usr/bin/env", "-C", regina, "/usr/bin/regina", regina + "/main.rex"}, &env);
  sides.packed = RunProgram({"/usr/bin/env", "-C", empty, exe}, &env);
  for (std::string* text : {&sides.regina.out, &sides.regina.err})
    *text = Replace(*text, regina + "/", "HERE/");
  for (std::string* text : {&sides.packed.out, &sides.packed.err}) {
    *text = Replace(*text, bin + "/", "HERE/");
    *text = Replace(*text, empty + "/", "HERE/");
  }
  return sides;
}

class DataFilesDifferential : public testing::TestWithParam<StoredForm> {};

TEST_P(DataFilesDifferential, APackedProgramReadsItsDataAsItsFolderWould) {
  for (const Program& program : PROGRAMS) {
    Sides sides = RunBothWays(program, GetParam());
    const RunResult& regina = sides.regina;
    const RunResult& packed = sides.packed;
    EXPECT_EQ(packed.out, regina.out) << program.name;
    EXPECT_EQ(packed.err, regina.err) << program.name;
    EXPECT_EQ(packed.signal, 0) << program.name;
    EXPECT_EQ(packed.exitStatus, regina.exitStatus) << program.name;
    // Each program prints what it read: an empty run compares as equal to
    // another empty run and shows nothing.
    EXPECT_NE(regina.out, "") << program.name;
    EXPECT_EQ(regina.err, "") << program.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DataFilesDifferential, testing::ValuesIn(PACKED_FORMS),
                         StoredFormId);

}  // namespace
