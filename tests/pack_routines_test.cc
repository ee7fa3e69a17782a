// keldoran pack SCRIPT ROUTINE...: what it packs, what it refuses (and
// leaves unwritten), what inspect shows of it, and the warning about a routine left
// out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "launcher/launcher.h"
#include "tests/tool_test_support.h"

namespace {

// The tests share this script and routine. MAIN calls TWICE with 4, TWICE returns 8, so a packed
// file that finds its routine prints "twice 8" and ends with status 0. TWICE is not defined in
// MAIN, so that output shows that the packed text was reached.
const char MAIN[] = "call TWICE 4\nsay 'twice' result\nreturn 0\n";
const char TWICE[] = "return arg(1) * 2\n";

// Paths of one test's files: its folder and, in it, main.rex and TWICE.rex. Tests may rewrite the
// files before they pack, since the paths stay the same.
struct Program {
  std::string dir, main, twice;
};

// Asks TempDir for the folder on each call, and the tests call this inside their loops, so that a
// case starts from freshly written sources.
Program WriteProgram() {
  Program p;
  p.dir = TempDir();
  p.main = p.dir + "/main.rex";
  p.twice = p.dir + "/TWICE.rex";
  WriteFile(p.main, MAIN);
  WriteFile(p.twice, TWICE);
  return p;
}

// Follows one program through pack, run and inspect, as source text and as an image. What inspect
// prints is compared with the payload read directly from the same file, so a wrong report and a
// wrong file show up separately.
TEST(PackRoutines, RoutinesRunAndInspectListsThem) {
  for (bool tokenised : {false, true}) {
    Program p = WriteProgram();
    std::vector<std::string> args = {"pack", p.main, p.twice, "-o", p.dir + "/out"};
    if (tokenised)
      args.push_back("--tokenised");
    RunResult pack = RunTool(args);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    EXPECT_EQ(pack.err, "");
    RunResult run = RunProgram({p.dir + "/out"});
    EXPECT_EQ(run.out, "twice 8\n");
    EXPECT_EQ(run.exitStatus, 0);

    RunResult inspect = RunTool({"inspect", p.dir + "/out"});
    ASSERT_EQ(inspect.exitStatus, 0) << inspect.err;
    std::map<std::string, std::string> fields = ReportFields(inspect.out);
    // Counts the routines that the command line named: it is 1 in both passes, although the source
    // form holds a second entry for the script's name.
    EXPECT_EQ(fields["routines"], "1");
    // Routines are source text, whatever the script's code form.
    std::vector<uint8_t> text = Bytes(TWICE);
    Payload payload = ReadPayloadOf(p.dir + "/out");
    // Behind the routines, the script's own name, for a call of it; an
    // image is no routine (Regina runs one only as the main program).
    ASSERT_EQ(payload.routines.size(), tokenised ? 1u : 2u);
    EXPECT_EQ(
        std::vector<uint8_t>(payload.routines[0].text.begin(), payload.routines[0].text.end()),
        text);
    if (!tokenised) {
      EXPECT_EQ(payload.routines[1].kind, ENTRY_KIND_SCRIPT_NAME);
      EXPECT_EQ(payload.routines[1].name, "main.rex");
      EXPECT_TRUE(payload.routines[1].text.empty());
    }
    // Looks for the presence of the field, not its value: the line appears for the source form,
    // which has the name entry, and is absent for an image.
    EXPECT_EQ(fields.count("script as a routine"), tokenised ? 0u : 1u);
    // The stored length is taken from the payload, but the length and both checksums are worked
    // out here from TWICE's own 18 bytes. So the checksums have to cover the text as it was before
    // scrambling.
    EXPECT_EQ(fields["routine TWICE.rex"],
              Format("stored %lu (scrambled), length %zu, checksum ok (0x%04X), crc-32 ok "
                     "(0x%08lX)",
                     (unsigned long)payload.routines[0].storedLength, text.size(),
                     PayloadChecksum(text.data(), (uint32_t)text.size()),
                     crc32(0, text.data(), (uInt)text.size())));
  }
}

// The routines' folder is in REGINA_MACROS as Regina sees it, in front of
// the caller's value; the environment itself, which child processes get,
// is the caller's. A path with a ":", which would split REGINA_MACROS, has
// the folder spelt /proc/self/exe.
TEST(PackRoutines, TheFolderIsReginasAloneAndChildrenSeeTheCallersValue) {
  // One environment and output name for the packed file, and the folder that Regina should then
  // see.
  struct Case {
    const char* outputName;
    const char* callerValue;  // null: unset
    std::string folder;       // "" for the output's own path
  };
  // Unset and empty are separate cases because they differ in one place: Regina sees the folder
  // alone in both, but the child prints "unset" for the first and nothing between the brackets for
  // the second.
  const Case cases[] = {
      {"out", "/somewhere:/else", ""},
      {"out", nullptr, ""},
      {"out", "", ""},
      {"a:b", "/somewhere", "/proc/self/exe"},
  };
  for (const Case& c : cases) {
    Program p = WriteProgram();
    // Replaces MAIN by a script with three probes: the value that Regina sees, the value that a
    // child shell sees, and whether routines are found. The "-" in the shell's expansion, without
    // a colon, substitutes "unset" for an unset variable but keeps an empty one empty.
    WriteFile(p.main,
              "say value('REGINA_MACROS', , 'ENVIRONMENT')\n"
              "address system 'echo \"child [${REGINA_MACROS-unset}]\"'\n"
              "say TWICE(1) WHERE()\nreturn 0\n");
    // Returns the path under which Regina found this routine, the last part of PARSE SOURCE, so
    // the output shows which spelling of the folder was used.
    WriteFile(p.dir + "/WHERE.rex", "parse source . . me\nreturn me\n");
    std::string out = p.dir + "/" + c.outputName;
    ASSERT_EQ(RunTool({"pack", p.main, p.twice, p.dir + "/WHERE.rex", "-o", out}).exitStatus, 0);
    // The environment is built from nothing but PATH, so that a REGINA_MACROS of whoever runs the
    // tests cannot turn the unset case into a set one.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (c.callerValue != nullptr)
      env.push_back(std::string("REGINA_MACROS=") + c.callerValue);
    RunResult run = RunProgram({out}, &env);
    std::string folder = c.folder.empty() ? out : c.folder;
    std::string caller = c.callerValue == nullptr ? "" : c.callerValue;
    // No ":" is added when the caller has no value. With "/somewhere:/else" the expected text is
    // the output's path, then ":/somewhere:/else"; with an empty value it is the path alone.
    std::string seen = caller.empty() ? folder : folder + ":" + caller;
    // Three lines, one for each probe; the "2" in the last is TWICE(1).
    EXPECT_EQ(run.out, seen + "\nchild [" + (c.callerValue == nullptr ? "unset" : caller) +
                           "]\n2 " + folder + "/WHERE.rex\n")
        << c.outputName << " " << caller;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  }
}

TEST(PackRoutines, PlainStoresRoutinesPlain) {
  Program p = WriteProgram();
  ASSERT_EQ(RunTool({"pack", p.main, p.twice, "--plain", "-o", p.dir + "/out"}).exitStatus, 0);
  Payload payload = ReadPayloadOf(p.dir + "/out");
  ASSERT_EQ(payload.routines.size(), 2u);  // the routine and the script's name
  EXPECT_FALSE(payload.routines[0].scrambled);
  // Unscrambled, the routine takes as many bytes in the file as it has characters, 18.
  EXPECT_EQ(payload.routines[0].storedLength, strlen(TWICE));
}

// A file packed without routines is the file that was packed before they
// existed: the header that the writer makes for the script alone, bytes
// 40..51 zero, nothing behind the body.
TEST(PackRoutines, WithoutRoutinesTheFileIsAsBefore) {
  Program p = WriteProgram();
  // MAIN calls TWICE, whose file lies beside it and is not packed, the situation for which
  // WarnsAboutARoutineLeftBesideTheScript expects a warning. Hence just the status is checked
  // here, not standard error.
  ASSERT_EQ(RunTool({"pack", p.main, "-o", p.dir + "/out"}).exitStatus, 0);
  Payload payload = ReadPayloadOf(p.dir + "/out");
  ASSERT_EQ(payload.failure.code, 0);
  std::vector<uint8_t> script = Bytes(MAIN);
  PayloadHeader alone;
  std::vector<uint8_t> body, container;
  // Builds the expected result with the writer's own function. The code form, the key derived from
  // the script and the no-result status must equal what the tool uses without options, or the
  // comparisons below fail for a reason unrelated to routines.
  ASSERT_TRUE(PackPayload(script, CODE_FORM_SOURCE, ScrambleKeyFor(script), NO_RESULT_STATUS,
                          &alone, &body));
  // Both headers are encoded first, so the comparison is of the bytes as stored in a file, not of
  // structs that may hold padding.
  uint8_t written[PAYLOAD_HEADER_SIZE], expected[PAYLOAD_HEADER_SIZE];
  EncodePayloadHeader(payload.header, written);
  EncodePayloadHeader(alone, expected);
  EXPECT_EQ(memcmp(written, expected, PAYLOAD_HEADER_SIZE), 0);
  for (uint8_t byte : payload.header.unread40)
    EXPECT_EQ(byte, 0);
  // The container ends with the body.
  AppendContainer(alone, body, &container);
  std::vector<uint8_t> file = ReadFile(p.dir + "/out");
  ContainerNote note;
  ASSERT_TRUE(NoteIn(file, &note));
  // Equal sizes mean that the note has no room for anything behind the body; the next check then
  // compares the content.
  EXPECT_EQ(note.descSize, container.size());
  EXPECT_TRUE(std::equal(container.begin(), container.end(), file.begin() + note.descAt));
  // The blank after "routine" matters: it matches the line that describes one routine, such as
  // "routine TWICE.rex", but not the word "routines".
  EXPECT_EQ(RunTool({"inspect", p.dir + "/out"}).out.find("routine "), std::string::npos);
}

// Each case packs a fresh program with one thing wrong. The output goes to the subfolder sub,
// whose entries must be the same before and after.
TEST(PackRoutines, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    // A function rather than a list, because the paths exist only once WriteProgram has run; it
    // also creates the extra files that its case needs.
    std::function<std::vector<std::string>(const Program&)> args;
    std::string message;  // part of the last line of standard error
  };
  const Case cases[] = {
      {"two routines of one name",
       [](const Program& p) {
         // Same file name, other folder, other text: the clash is about the name alone, as the
         // folder does not tell two routines apart.
         mkdir((p.dir + "/other").c_str(), 0755);
         WriteFile(p.dir + "/other/TWICE.rex", "return 0\n");
         return std::vector<std::string>{"pack", p.main, p.twice, p.dir + "/other/TWICE.rex"};
       },
       "two routines are named TWICE.rex"},
      {"a routine named like the output",
       [](const Program& p) {
         // The output lies in another folder than the routine, so nothing would be overwritten;
         // the shared name is enough for the refusal.
         return std::vector<std::string>{"pack", p.main, p.twice, "-o", p.dir + "/sub/TWICE.rex"};
       },
       "has the output's name"},
      {"a folder as a routine",
       [](const Program& p) {
         return std::vector<std::string>{"pack", p.main, p.dir};
       },
       "is not a regular file"},
      {"a device as a routine",
       [](const Program&) {
         // The relative main.rex is found because the tool runs with the program's folder as its
         // current one.
         return std::vector<std::string>{"pack", "main.rex", "/dev/null"};
       },
       "is not a regular file"},
      {"a routine that is not there",
       [](const Program& p) {
         return std::vector<std::string>{"pack", p.main, p.dir + "/MISSING.rex"};
       },
       "cannot read the routine"},
      {"the script as its own routine",
       [](const Program& p) {
         // The "/./" makes the two paths differ as text, so comparing the arguments as strings
         // would not notice that they name one file.
         return std::vector<std::string>{"pack", p.main, p.dir + "/./main.rex"};
       },
       "is the script itself"},
      {"a syntax error in a routine",
       [](const Program& p) {
         // A DO without its END, which is Regina's error 14. The valid TWICE.rex stands before it,
         // so checking must go on past the first routine.
         WriteFile(p.dir + "/BROKEN.rex", "say 'fine'\ndo i = 1 to 3\n");
         return std::vector<std::string>{"pack", p.main, p.twice, p.dir + "/BROKEN.rex"};
       },
       "Regina reports error 14 in "},
      {"a routine with a NUL",
       [](const Program& p) {
         // The length 6 is given because the string would otherwise end at the NUL: "say 1" is 5
         // characters, and the NUL is the sixth.
         WriteFile(p.dir + "/NUL.rex", std::string("say 1\0", 6));
         return std::vector<std::string>{"pack", p.main, p.dir + "/NUL.rex"};
       },
       "holds a NUL byte"},
  };
  for (const Case& c : cases) {
    Program p = WriteProgram();
    mkdir((p.dir + "/sub").c_str(), 0755);
    std::vector<std::string> args = c.args(p);
    bool hasOutput = std::find(args.begin(), args.end(), "-o") != args.end();
    // A case that is about the output's name brings its own -o; the others get a harmless one.
    if (!hasOutput)
      args.insert(args.end(), {"-o", p.dir + "/sub/out"});
    // Taken after the case has made its files, and of sub alone, so what the case itself writes
    // beside the script does not count as a change.
    std::vector<std::string> before = FolderEntries(p.dir + "/sub");
    RunResult run = RunTool(args, p.dir);
    EXPECT_EQ(run.exitStatus, 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(FolderEntries(p.dir + "/sub"), before) << c.name;
  }
}

// Regina's own message names the routine's file and line.
TEST(PackRoutines, ASyntaxErrorNamesTheRoutineAndItsLine) {
  Program p = WriteProgram();
  WriteFile(p.dir + "/BROKEN.rex", "say 'fine'\nsay 'also'\nx = (1 +\n");
  RunResult run = RunTool({"pack", p.main, p.dir + "/BROKEN.rex", "-o", p.dir + "/out"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("running \"" + p.dir + "/BROKEN.rex\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Syntax error at line 3"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(p.dir + "/out"));
}

// The pack succeeds in all cases, with or without a warning. Standard error is compared whole, so
// a second warning or a stray line fails the test too.
TEST(PackRoutines, WarnsAboutARoutineLeftBesideTheScript) {
  struct Case {
    const char* name;
    std::string main;
    std::vector<std::string> files;  // beside main.rex
    std::vector<std::string> packed;
    std::string warned;  // the file named, "" for no warning
    // The file that calls it and the name it calls, REGINA_SUFFIXES for the
    // tool, and texts of the files other than "return 1".
    std::string caller = "main.rex";
    // The name as the warning spells it: a symbol is in upper case, so "call spare 1" gives SPARE,
    // while a quoted name keeps its case, so "call 'Spare'" gives Spare.
    std::string called = "SPARE";
    std::string suffixes = "";
    std::map<std::string, std::string> texts = {};
  };
  // Where several files could match, the case fixes the order: .rexx wins over .rex and .cmd, an
  // exact name over one in another case, and a suffix from REGINA_SUFFIXES over the usual ones,
  // even if the file found is spare.ORX beside SPARE.rex. Suffixes are accepted with or without
  // their dot, and separated by commas, blanks or colons.
  const Case cases[] = {
      {"a call of a routine left out", "call SPARE 1\nreturn 0\n", {"SPARE.rex"}, {}, "SPARE.rex"},
      {"a function call, the first suffix Regina tries",
       "say SPARE()\n",
       {"SPARE.rex", "SPARE.rexx", "SPARE.cmd"},
       {},
       "SPARE.rexx"},
      {"packed", "call SPARE 1\n", {"SPARE.rex"}, {"SPARE.rex"}, ""},
      {"packed under another suffix",
       "call SPARE 1\n",
       {"SPARE.rex", "SPARE.cmd"},
       {"SPARE.cmd"},
       ""},
      {"an internal label", "call SPARE 1\nexit\nspare: return 2\n", {"SPARE.rex"}, {}, ""},
      {"a built-in function", "say length('ab')\n", {"LENGTH.rex"}, {}, ""},
      {"a name in a comment", "/* call SPARE */ say 1\n", {"SPARE.rex"}, {}, ""},
      // Found as a packed file finds its routines: in any case.
      {"a file in lower case, which a packed file finds for a symbol",
       "call spare 1\n",
       {"spare.rex"},
       {},
       "spare.rex"},
      {"an upper-case suffix", "say Spare()\n", {"SPARE.CMD"}, {}, "SPARE.CMD"},
      {"a string in another case",
       "call 'Spare'\n",
       {"SPARE.cmd"},
       {},
       "SPARE.cmd",
       "main.rex",
       "Spare"},
      {"the exact name before another case",
       "call 'Spare'\n",
       {"SPARE.cmd", "Spare.cmd"},
       {},
       "Spare.cmd",
       "main.rex",
       "Spare"},
      {"packed in another case", "call spare 1\n", {"Spare.CMD"}, {"Spare.CMD"}, ""},
      {"a string call skips a label",
       "call 'SPARE'\nexit\nspare: return\n",
       {"SPARE.rex"},
       {},
       "SPARE.rex"},
      // REGINA_SUFFIXES, split as Regina splits it, then the usual suffixes.
      {"a suffix of REGINA_SUFFIXES",
       "call SPARE\n",
       {"SPARE.bat"},
       {},
       "SPARE.bat",
       "main.rex",
       "SPARE",
       "cmd, bat:orx"},
      {"REGINA_SUFFIXES before the usual suffixes",
       "call SPARE\n",
       {"SPARE.rex", "spare.ORX"},
       {},
       "spare.ORX",
       "main.rex",
       "SPARE",
       ".orx"},
      {"a suffix that REGINA_SUFFIXES does not name", "call SPARE\n", {"SPARE.bat"}, {}, ""},
      // The whole program: what packed routines call too.
      {"a packed routine calls a file left out",
       "call PACKED\n",
       {"PACKED.rex", "SPARE.cmd"},
       {"PACKED.rex"},
       "SPARE.cmd",
       "PACKED.rex",
       "SPARE",
       "",
       {{"PACKED.rex", "x = spare()\nreturn x\n"}}},
      {"a routine's own label",
       "call PACKED\n",
       {"PACKED.rex", "SPARE.cmd"},
       {"PACKED.rex"},
       "",
       "main.rex",
       "SPARE",
       "",
       {{"PACKED.rex", "call spare\nreturn\nspare: return 2\n"}}},
      {"a routine calls the script by its name",
       "call PACKED\n",
       {"PACKED.rex"},
       {"PACKED.rex"},
       "",
       "main.rex",
       "SPARE",
       "",
       {{"PACKED.rex", "return MAIN(1)\n"}}},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/main.rex", c.main);
    for (const std::string& file : c.files) {
      auto text = c.texts.find(file);
      WriteFile(dir + "/" + file, text == c.texts.end() ? "return 1\n" : text->second);
    }
    // env runs the tool in the case's folder and first drops any inherited REGINA_SUFFIXES, which
    // would change the file that is found. A case's own value is set after that.
    std::vector<std::string> args = {"/usr/bin/env", "-C", dir, "-u", "REGINA_SUFFIXES"};
    if (!c.suffixes.empty())
      args.push_back("REGINA_SUFFIXES=" + c.suffixes);
    args.insert(args.end(), {PackerPath(), "pack", "main.rex"});
    for (const std::string& file : c.packed)
      args.push_back(file);
    args.insert(args.end(), {"-o", "out"});
    RunResult run = RunProgram(args);
    EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_TRUE(FileExists(dir + "/out")) << c.name;
    if (c.warned.empty()) {
      EXPECT_EQ(run.err, "") << c.name;
      continue;
    }
    // The proposed command repeats the routines already packed and adds the one left out, for
    // example "keldoran pack main.rex PACKED.rex SPARE.cmd". The -o option of the actual call is
    // not repeated.
    std::string command = "keldoran pack main.rex";
    for (const std::string& file : c.packed)
      command += " " + file;
    EXPECT_EQ(run.err, "keldoran: warning: " + c.caller + " calls " + c.called +
                           ", which is not packed, but Regina would run " + c.warned +
                           " beside it; to pack it: " + command + " " + c.warned + "\n")
        << c.name;
  }
}

// What a warning names is what the program needs: packed with the file it
// names, the program runs as regina runs it from its files (renamed, or
// with REGINA_SUFFIXES, where regina needs that), with both launchers.
TEST(PackRoutines, AWarnedFilePackedMakesTheProgramRunAsUnderRegina) {
  // A program that lacks one file. Complete, the three print "a b 1", "det 2" and "cmdline 3"; the
  // left-out file supplies part of each line.
  struct Case {
    const char* name;
    TwoWayProgram program;  // the routines packed at first, then the one warned of
    std::string leftOut;    // beside the script, not packed at first
    std::string text;
  };
  const Case cases[] = {
      {"a packed routine calls a file beside the script",
       {.main = "say A(1)\nexit 0\n", .routines = {{"A.rex", "return 'a' B(arg(1))\n"}}},
       "B.rex",
       "return 'b' arg(1)\n"},
      {"an upper-case suffix, REGINA_SUFFIXES for regina",
       {.main = "call det 2\nsay result\nexit 0\n", .reginaEnv = {"REGINA_SUFFIXES=.CMD"}},
       "DET.CMD",
       "return 'det' arg(1)\n"},
      {"a string in another case, the file renamed for regina",
       {.main = "call 'CmdLine' 3\nsay result\nexit 0\n",
        .reginaNames = {{"CMDLINE.CMD", {"CmdLine.cmd"}}}},
       "CMDLINE.CMD",
       "return 'cmdline' arg(1)\n"},
  };
  for (const Case& c : cases) {
    std::string dir = TempDir();
    WriteFile(dir + "/main.rex", c.program.main);
    std::vector<std::string> args = {"pack", "main.rex"};
    for (const auto& [name, text] : c.program.routines) {
      WriteFile(dir + "/" + name, text);
      args.push_back(name);
    }
    WriteFile(dir + "/" + c.leftOut, c.text);
    RunResult warned = RunTool(args, dir);
    ASSERT_EQ(warned.exitStatus, 0) << c.name;
    // args[2] is the one routine that a case may pack at first; a case with more would need the
    // expected command extended. The newline at the end makes sure that nothing follows the
    // left-out file.
    EXPECT_NE(
        warned.err.find("; to pack it: keldoran pack main.rex" +
                        (args.size() > 2 ? " " + args[2] : std::string()) + " " + c.leftOut + "\n"),
        std::string::npos)
        << c.name << ": " << warned.err;

    // Second half: the left-out file joins the routines of a copy, as the warning advised, and the
    // program runs both under regina and packed.
    TwoWayProgram program = c.program;
    program.routines.push_back({c.leftOut, c.text});
    for (bool shared : {false, true}) {
      TwoWayRuns runs = RunTwoWays(program, shared);
      // Once the file is packed, the warning must be gone.
      EXPECT_EQ(runs.pack.err, "") << c.name;
      // Without this, two runs that both print nothing would count as equal.
      EXPECT_NE(runs.regina.out, "") << c.name;
      EXPECT_EQ(runs.regina.err, "") << c.name;
      EXPECT_EQ(runs.packed.out, runs.regina.out) << c.name << (shared ? ", shared" : "");
      EXPECT_EQ(runs.packed.err, runs.regina.err) << c.name;
      EXPECT_EQ(runs.packed.exitStatus, runs.regina.exitStatus) << c.name;
    }
  }
}

// The RxFuncAdd warning looks at each packed routine as at the script,
// naming the file that makes the call.
TEST(PackRoutines, ARoutinesRxFuncAddIsWarnedOf) {
  // The script itself has no RxFuncAdd call, so a warning must come from reading SOCKS.rex. There
  // the module is given through the variable DLL, and the warning still has to name its value,
  // "rxsock".
  std::string dir = TempDir();
  WriteFile(dir + "/main.rex", "call SOCKS\nexit 0\n");
  WriteFile(dir + "/SOCKS.rex",
            "DLL = 'rxsock'\ncall RxFuncAdd 'SockLoadFuncs', DLL, 'SockLoadFuncs'\nreturn\n");
  for (bool shared : {false, true}) {
    // Both passes write the same "out", so the second replaces the file of the first. Nothing is
    // run: the test is about what pack says.
    std::vector<std::string> args = {"pack", "main.rex", "SOCKS.rex", "-o", "out"};
    if (shared)
      args.push_back("--shared");
    RunResult run = RunTool(args, dir);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, shared ? ""
                              : "keldoran: warning: SOCKS.rex calls RxFuncAdd for the module "
                                "\"rxsock\", but a self-contained file can load no function "
                                "package but RexxUtil; --shared makes a file that can\n");
  }
}

}  // namespace
