// Streams that a script leaves open when it ends are written out and closed
// as regina leaves them, whatever their names. Regina keeps its streams in a
// table hashed by name; two names of one bucket (file1.txt and file18.txt,
// and among forty names many such pairs) once made the packed file crash
// after the script had ended, while regina, which never clears that table,
// ended well. Each program runs under regina and packed, each in a folder
// of its own, and both must agree in output, status and the files left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/tool_test_support.h"

namespace {

struct Case {
  const char* name;
  const char* main;
  std::vector<std::string> written;  // the files the program leaves behind
};

const Case CASES[] = {
    // Two names of one bucket, both read and left open.
    {"two read",
     "call lineout 'file1.txt', 'one'; call lineout 'file1.txt'\n"
     "call lineout 'file18.txt', 'eighteen'; call lineout 'file18.txt'\n"
     "say linein('file1.txt') linein('file18.txt')\n"
     "return 0\n",
     {"file1.txt", "file18.txt"}},
    // Forty streams, in every order of opening and last use.
    {"forty read",
     "do i = 1 to 40; call lineout 'file'i'.txt', 'line' i; call lineout 'file'i'.txt'; end\n"
     "do i = 1 to 40; call linein 'file'i'.txt'; end\n"
     "do i = 40 to 1 by -1; call lines 'file'i'.txt'; end\n"
     "say 'read' lines('file7.txt') lines('file24.txt')\n"
     "return 0\n",
     {"file1.txt", "file18.txt", "file40.txt"}},
    // Written and never closed: what they hold reaches the disk.
    {"two written",
     "call lineout 'file1.txt', 'first'\n"
     "call charout 'file18.txt', 'no line end'\n"
     "call lineout 'file1.txt', 'second'\n"
     "say 'written'\n"
     "return 3\n",
     {"file1.txt", "file18.txt"}},
    // Ended by EXIT from inside a routine, with a stream open for each way.
    {"read and written, ended by EXIT",
     "call lineout 'file2.txt', 'kept'; call lineout 'file2.txt'\n"
     "call Finish\n"
     "say 'not reached'\n"
     "Finish:\n"
     "  say linein('file2.txt')\n"
     "  call lineout 'file19.txt', 'at the end'\n"
     "  exit 7\n",
     {"file2.txt", "file19.txt"}},
};

class OpenStreamsAtEnd : public testing::TestWithParam<StoredForm> {};

TEST_P(OpenStreamsAtEnd, EndAsUnderRegina) {
  for (const Case& c : CASES) {
    std::string dir = TempDir();
    std::string regina = dir + "/regina", packed = dir + "/packed";
    mkdir(regina.c_str(), 0755);
    mkdir(packed.c_str(), 0755);
    WriteFile(regina + "/main.rex", c.main);
    std::vector<std::string> pack = {"pack", regina + "/main.rex", "-o", packed + "/program"};
    for (const std::string& flag : PackFlags(GetParam()))
      pack.push_back(flag);
    RunResult packing = RunTool(pack);
    ASSERT_EQ(packing.exitStatus, 0) << c.name << ": " << packing.err;

    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    RunResult expected =
        RunProgram({"/usr/bin/env", "-C", regina, "/usr/bin/regina", "./main.rex"}, &env);
    RunResult got = RunProgram({"/usr/bin/env", "-C", packed, "./program"}, &env);
    EXPECT_NE(expected.out, "") << c.name;
    EXPECT_EQ(got.out, expected.out) << c.name;
    EXPECT_EQ(got.err, expected.err) << c.name;
    EXPECT_EQ(got.signal, 0) << c.name;
    EXPECT_EQ(got.exitStatus, expected.exitStatus) << c.name;
    for (const std::string& file : c.written) {
      std::vector<uint8_t> want = ReadFile(regina + "/" + file);
      EXPECT_FALSE(want.empty()) << c.name << ": " << file;
      EXPECT_EQ(ReadFile(packed + "/" + file), want) << c.name << ": " << file;
    }
  }
}

// The self-contained launcher's forms. The shared launcher runs the
// installed Regina, whose clearing of the table no wrapper reaches (see the
// README).
INSTANTIATE_TEST_SUITE_P(Forms, OpenStreamsAtEnd, testing::ValuesIn(STORED_FORMS), StoredFormId);

}  // namespace
