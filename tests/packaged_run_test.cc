// Packaged executables run as processes: the script's result becomes the
// exit status, in every body form and code form, with either launcher.

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

std::string Packed(const StoredForm& form, const std::string& script) {
  static int serial = 0;
  static std::string dir = TempDir();
  std::string path = dir + "/run" + std::to_string(++serial);
  uint32_t key = form.scrambled ? 0x5EED1234 : 0;
  if (form.tokenised)
    return WritePacked(path, TokenisedImage(script), CODE_FORM_TOKENISED, key, form.shared);
  return WritePacked(path, script, CODE_FORM_SOURCE, key, form.shared, PayloadFlagsFor(form));
}

struct ResultCase {
  const char* script;
  int32_t status;
  std::string error;  // what the launcher writes, "" for nothing
};

TEST(PackagedRun, TheResultBecomesTheExitStatus) {
  const ResultCase cases[] = {
      {"return 0", 0, ""},
      {"return 42", 42, ""},
      {"return -1", -1, ""},
      {"return 1005", 1005, ""},  // one of the launcher's own codes, silently
      {"say 'no result'", 1017, ""},
      {"return ''", 0, ""},
      {"return 2147483648", 2147483647, ""},
      {"return '  +7'", 7, ""},
      {"return copies('9', 300)", 2147483647, ""},  // longer than the result buffer
      {"return '42 '", 1000, "KELDORAN(1000): Invalid Rexx Rc=\"42 \"\a\n"},
      {"return 'abc'", 1000, "KELDORAN(1000): Invalid Rexx Rc=\"abc\"\a\n"},
      {"return copies('x', 300)", 1000,
       "KELDORAN(1000): Invalid Rexx Rc=\"" + std::string(300, 'x') + "\"\a\n"},
  };
  for (const StoredForm& form : PACKED_FORMS) {
    for (const ResultCase& c : cases) {
      RunResult run = RunProgram({Packed(form, c.script)});
      EXPECT_EQ(run.signal, 0) << form.name << ": " << c.script;
      EXPECT_EQ(run.exitStatus, Status8(c.status)) << form.name << ": " << c.script;
      EXPECT_EQ(run.err, c.error) << form.name << ": " << c.script;
    }
  }
}

// The status for no result is the extension's when the header is tagged,
// 1017 without the tag, whatever the field holds.
TEST(PackagedRun, NoResultEndsWithTheStoredStatus) {
  struct Case {
    uint32_t tag;
    uint32_t stored;
    int32_t status;
  };
  const Case cases[] = {
      {EXTENSION_TAG_2, 1017, 1017},
      {EXTENSION_TAG_2, 0, 0},
      {EXTENSION_TAG_2, 200, 200},
      {EXTENSION_TAG_2, 256, FATAL_CORRUPT},  // more than the tool writes: damage
      // Files packed under KDX1 keep their status as it is stored.
      {EXTENSION_TAG, 200, 200},
      {EXTENSION_TAG, 256, 0},  // the parent sees its low 8 bits
      {0, 0, 1017},
      {0, 1017, 1017},
  };
  std::string dir = TempDir();
  for (bool shared : {false, true}) {
    for (const Case& c : cases) {
      PayloadHeader header;
      std::vector<uint8_t> body;
      ASSERT_TRUE(PackPayload(Bytes("say 'none'"), CODE_FORM_SOURCE, 0x5EED1234, NO_RESULT_STATUS,
                              &header, &body));
      header.noResultStatus = c.stored;
      header.extensionTag = c.tag;
      SealPayloadHeader(Bytes("say 'none'"), &header);
      RunResult run = RunProgram({WriteExecutable(dir + "/none", header, body, shared)});
      std::string name =
          std::to_string(shared) + " " + std::to_string(c.tag) + " " + std::to_string(c.stored);
      EXPECT_EQ(run.exitStatus, Status8(c.status)) << name;
      bool damaged = c.status == FATAL_CORRUPT;
      EXPECT_EQ(run.out, damaged ? "" : "none\n") << name;
      EXPECT_EQ(run.err, damaged ? "KELDORAN(1015): Runtime Corruption Detected\a\n" : "") << name;
    }
  }
}

// Every code form but source text carries an image.
TEST(PackagedRun, AnyCodeFormButSourceRunsAsAnImage) {
  std::string dir = TempDir();
  std::string image = TokenisedImage("parse arg tail\nsay 'image' tail\nreturn 6");
  for (uint32_t codeForm : {0u, 1u, 3u, 4294967295u}) {
    std::string path = WritePacked(dir + "/form" + std::to_string(codeForm), image, codeForm);
    RunResult run = RunProgram({path, "x"});
    EXPECT_EQ(run.exitStatus, 6) << codeForm << ": " << run.err;
    EXPECT_EQ(run.out, "image x\n") << codeForm;
  }
}

TEST(PackagedRun, ASyntaxErrorEndsWith1012AndOnlyReginasMessage) {
  for (const StoredForm& form : PACKED_FORMS) {
    if (form.tokenised)
      continue;  // an image cannot be made of a script with a syntax error
    std::string path = Packed(form, "say 'fine'\nreturn 1 +\n");
    RunResult run = RunProgram({path});
    EXPECT_EQ(run.exitStatus, Status8(1012)) << form.name;
    EXPECT_EQ(run.err.find("KELDORAN"), std::string::npos) << form.name << ": " << run.err;
    EXPECT_NE(run.err.find("Error"), std::string::npos) << form.name << ": " << run.err;
    EXPECT_NE(run.err.find(RealPath(path)), std::string::npos) << form.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << form.name;  // nothing ran
  }
}

TEST(PackagedRun, SourceWithoutAClauseReturnsNothingInsteadOfCrashing) {
  const char* scripts[] = {
      "",
      "   \n\n",
      "/* only a comment */",
      "/* nested /* comments */ */ ;\n; ;",
      "#!/usr/bin/env regina\n",
  };
  for (const StoredForm& form : PACKED_FORMS) {
    if (form.tokenised)
      continue;
    for (const char* script : scripts) {
      if (*script == '\0' && !form.scrambled)
        continue;  // a plain body cannot be empty: storedLength 0 is refused
      RunResult run = RunProgram({Packed(form, script)});
      EXPECT_EQ(run.signal, 0) << form.name << ": \"" << script << '"';
      EXPECT_EQ(run.exitStatus, Status8(1017)) << form.name << ": \"" << script << '"';
      EXPECT_EQ(run.err, "") << form.name;
    }
  }
  // An unterminated comment is the interpreter's error, not a silent end.
  RunResult run = RunProgram({Packed(PACKED_FORMS[1], "/* never closed")});
  EXPECT_EQ(run.exitStatus, Status8(1012));
  EXPECT_NE(run.err.find("Error 6"), std::string::npos) << run.err;
}

struct TailCase {
  std::vector<std::string> arguments;
  std::string tail;
};

TEST(PackagedRun, TheScriptGetsTheWholeTailAsOneArgument) {
  const TailCase cases[] = {
      {{}, ""},
      {{"one"}, "one"},
      {{"one", "two", "three"}, "one two three"},
      {{"  runs   of blanks  "}, "\"  runs   of blanks  \""},
      {{"say \"hi\"", "x"}, "\"say \"hi\"\" x"},
      {{"", "after empty"}, "\"\" \"after empty\""},
  };
  const char* script =
      "if arg() <> 1 then return 99\n"
      "say '[' || arg(1) || ']'\n"
      "return length(arg(1))";
  for (const StoredForm& form : PACKED_FORMS) {
    std::string path = Packed(form, script);
    for (const TailCase& c : cases) {
      std::vector<std::string> argv = {path};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      RunResult run = RunProgram(argv);
      EXPECT_EQ(run.out, "[" + c.tail + "]\n") << form.name;
      EXPECT_EQ(run.exitStatus, Status8(static_cast<int32_t>(c.tail.size()))) << form.name;
    }
  }
}

// Unlike `regina script.rex`, which passes no argument at all, a packed
// script always gets the tail as its one argument, empty or not.
TEST(PackagedRun, TheScriptGetsOneArgumentEvenWhenTheCommandLineHasNone) {
  const char* script = "say arg() arg(1, 'E') '[' || arg(1) || ']'\nreturn 0";
  std::string dir = TempDir();
  WriteFile(dir + "/count.rex", script);
  RunResult regina = RunProgram({"/usr/bin/regina", dir + "/count.rex"});
  EXPECT_EQ(regina.out, "0 0 []\n") << regina.err;
  for (const StoredForm& form : STORED_FORMS) {
    RunResult run = RunProgram({Packed(form, script)});
    EXPECT_EQ(run.out, "1 1 []\n") << form.name << ": " << run.err;
    EXPECT_EQ(run.exitStatus, 0) << form.name;
  }
}

TEST(PackagedRun, TheScriptKnowsItsProgramNameAndRunsCommands) {
  const char* script =
      "parse source . . name\n"
      "say name\n"
      "'echo from a command'\n"
      "return rc + 3";
  for (const StoredForm& form : PACKED_FORMS) {
    std::string path = Packed(form, script);
    RunResult run = RunProgram({path});
    EXPECT_EQ(run.out, RealPath(path) + "\nfrom a command\n") << form.name;
    EXPECT_EQ(run.exitStatus, 3) << form.name << ": " << run.err;
  }
}

}  // namespace
