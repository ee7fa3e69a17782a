// Launchers built for other architectures (KELDORAN_TARGETS), run here
// under qemu-user: the same little-endian container runs on each of them,
// whatever its word size and byte order. A target that this build did not
// make is skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <elf.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/tool_test_support.h"

namespace {

struct Target {
  std::string name;
  std::string qemu;
  uint16_t machine = EM_NONE;  // e_machine
  uint8_t elfClass = 0;        // ELFCLASS32 or ELFCLASS64
  uint8_t byteOrder = 0;       // ELFDATA2LSB or ELFDATA2MSB
};

// What each target's launcher must be, stated here rather than taken from
// the build.
struct Architecture {
  const char* name;
  uint16_t machine;
  uint8_t elfClass;
  uint8_t byteOrder;
};
const Architecture ARCHITECTURES[] = {
    {"aarch64", EM_AARCH64, ELFCLASS64, ELFDATA2LSB},
    {"armhf", EM_ARM, ELFCLASS32, ELFDATA2LSB},
    {"s390x", EM_S390, ELFCLASS64, ELFDATA2MSB},
    {"ppc64el", EM_PPC64, ELFCLASS64, ELFDATA2LSB},
    {"i686", EM_386, ELFCLASS32, ELFDATA2LSB},
};

// The build's list of targets (cmake/targets.txt), "NAME:QEMU ...", each
// with the architecture expected of it; one without stays EM_NONE.
std::vector<Target> KnownTargets() {
  std::vector<Target> targets;
  std::istringstream words(KELDORAN_KNOWN_TARGETS);
  std::string word;
  while (words >> word) {
    Target target;
    size_t colon = word.find(':');
    target.name = word.substr(0, colon);
    target.qemu = colon == std::string::npos ? "" : word.substr(colon + 1);
    for (const Architecture& architecture : ARCHITECTURES) {
      if (target.name == architecture.name) {
        target.machine = architecture.machine;
        target.elfClass = architecture.elfClass;
        target.byteOrder = architecture.byteOrder;
      }
    }
    targets.push_back(target);
  }
  return targets;
}

// Regina's tokenised image holds native words: one made on this machine
// runs only where words are as wide and in the same order (x86-64: 64-bit,
// little-endian).
void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

bool RunsImagesOfThisMachine(const Target& target) {
  return target.elfClass == ELFCLASS64 && target.byteOrder == ELFDATA2LSB;
}

bool Configured(const Target& target) {
  std::istringstream names(KELDORAN_CONFIGURED_TARGETS);
  std::string name;
  while (names >> name)
    if (name == target.name)
      return true;
  return false;
}

// The program's file in a folder of PATH; empty when there is none.
std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return folder + "/" + program;
  return "";
}

class CrossTarget : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    const Target& target = GetParam();
    ASSERT_NE(target.machine, EM_NONE)
        << target.name << " is in cmake/targets.txt, but this test does not know its architecture";
    if (!Configured(target))
      GTEST_SKIP() << target.name
                   << " is not built here: configure with -DKELDORAN_TARGETS=" << target.name
                   << " after scripts/setup-cross";
    qemu = FindOnPath(target.qemu);
    if (qemu.empty())
      GTEST_SKIP() << target.qemu << " is not installed: scripts/setup-cross installs qemu-user";
    dir = TempDir();
  }

  std::string Launcher() const {
    return std::string(KELDORAN_TARGETS_DIR "/") + GetParam().name + "/keldoran-launcher";
  }

  RunResult Run(const std::string& path, const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv = {qemu, path};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  }

  // The target launcher's image with a container holding header and body.
  std::string Write(const std::string& name, const PayloadHeader& header,
                    std::span<const uint8_t> body) const {
    std::vector<uint8_t> file = ReadFile(Launcher());
    uint64_t end = ElfImageEnd(ElfReaderOfBytes(file));
    if (end == 0 || end > file.size())
      throw std::runtime_error(Launcher() + " is not an ELF image");
    file.resize(end);
    AppendContainer(header, body, &file);
    WriteFile(dir + "/" + name, file, 0755);
    return dir + "/" + name;
  }

  std::string qemu;
  std::string dir;
};

TEST_P(CrossTarget, TheLauncherIsAStaticExecutableOfItsArchitecture) {
  std::vector<uint8_t> file = ReadFile(Launcher());
  ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
  EXPECT_EQ(memcmp(file.data(), ELFMAG, SELFMAG), 0);
  const Target& target = GetParam();
  EXPECT_EQ(file[EI_CLASS], target.elfClass);
  EXPECT_EQ(file[EI_DATA], target.byteOrder);

  auto read = [&](uint64_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      int byte = target.byteOrder == ELFDATA2LSB ? size - 1 - i : i;
      value = value << 8 | file.at(at + byte);
    }
    return value;
  };
  bool wide = target.elfClass == ELFCLASS64;
  EXPECT_EQ(read(offsetof(Elf64_Ehdr, e_machine), 2), target.machine);
  // Fully static: no program header asks for a dynamic loader.
  uint64_t phoff =
      wide ? read(offsetof(Elf64_Ehdr, e_phoff), 8) : read(offsetof(Elf32_Ehdr, e_phoff), 4);
  uint64_t phentsize =
      read(wide ? offsetof(Elf64_Ehdr, e_phentsize) : offsetof(Elf32_Ehdr, e_phentsize), 2);
  uint64_t phnum = read(wide ? offsetof(Elf64_Ehdr, e_phnum) : offsetof(Elf32_Ehdr, e_phnum), 2);
  ASSERT_GT(phnum, 0u);
  for (uint64_t i = 0; i < phnum; ++i)
    EXPECT_NE(read(phoff + i * phentsize, 4), static_cast<uint64_t>(PT_INTERP))
        << "program header " << i;
}

TEST_P(CrossTarget, TheBareLauncherHasNoCode) {
  RunResult run = Run(Launcher());
  EXPECT_EQ(run.exitStatus, Status8(1010));
  EXPECT_EQ(run.err, FATAL_TEXT(1010, "No rexx code (%s)", RealPath(Launcher()).c_str()));
  EXPECT_EQ(run.out, "");
}

// Output, argument tail and result, against the same script run by Regina
// here with the tail that the launcher should hand on.
const char SCRIPT[] =
    "parse arg tail\n"
    "say 'tail=['tail']' words(tail)\n"
    "do i = 1 to 3; say i '*' i '=' i * i; end\n"
    "say c2x('AB') 2 ** 40 / 3\n"
    "return length(tail) + 200\n";

struct Form {
  const char* name;
  bool tokenised;
  uint32_t key;  // 0: plain body
  uint32_t flags = 0;
};

const Form FORMS[] = {
    {"source, plain", false, 0},
    {"source, scrambled", false, 0x5EED1234},
    {"tokenised, plain", true, 0},
    {"tokenised, scrambled", true, 0xCAFEF00D},
    {"source as a file, plain", false, 0, PAYLOAD_FLAG_AS_FILE},
    {"source as a file, scrambled", false, 0x5EED1234, PAYLOAD_FLAG_AS_FILE},
};

TEST_P(CrossTarget, APackedScriptRunsInEachForm) {
  WriteFile(dir + "/oracle.rex", SCRIPT);
  RunResult expected =
      RunProgram({"/usr/bin/regina", dir + "/oracle.rex", "Ada \"two  blanks\" \"\""});
  ASSERT_EQ(expected.exitStatus, 220) << expected.err;

  for (const Form& form : FORMS) {
    SCOPED_TRACE(form.name);
    if (form.tokenised && !RunsImagesOfThisMachine(GetParam()))
      continue;  // see AnImageOfThisMachineDoesNotRunThere
    std::string stored = form.tokenised ? TokenisedImage(SCRIPT) : SCRIPT;
    PayloadHeader header;
    std::vector<uint8_t> body;
    ASSERT_TRUE(PackPayload(Bytes(stored), form.tokenised ? 1 : CODE_FORM_SOURCE, form.key,
                            NO_RESULT_STATUS, &header, &body, form.flags));
    RunResult run = Run(Write("packed", header, body), {"Ada", "two  blanks", ""});
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, expected.exitStatus);
  }
}

// Handed to Regina as a file, a script that reads its own file reads its
// source there too, as under regina here, and its name is the file's.
TEST_P(CrossTarget, AScriptPackedAsAFileReadsItsOwnSource) {
  const char script[] =
      "parse source . . me\n"
      "say 'name:' me\n"
      "say 'lines:' lines(me, 'c') 'first:' linein(me, 1)\n"
      "say 'chars:' charin(me, 1, 19)\n"
      "return 3\n";
  WriteFile(dir + "/self.rex", script);
  RunResult expected = RunProgram({"/usr/bin/regina", dir + "/self.rex"});
  ASSERT_EQ(expected.exitStatus, 3) << expected.err;
  PayloadHeader header;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes(script), CODE_FORM_SOURCE, 0x5EED1234, NO_RESULT_STATUS, &header,
                          &body, PAYLOAD_FLAG_AS_FILE));
  std::string packed = Write("self", header, body);
  RunResult run = Run(packed);
  std::string out = expected.out;
  out.replace(out.find(dir + "/self.rex"), dir.size() + 9, RealPath(packed));
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 3);
}

// Why the tool refuses --tokenised for these targets: the image is not run.
TEST_P(CrossTarget, AnImageOfThisMachineDoesNotRunThere) {
  if (RunsImagesOfThisMachine(GetParam()))
    GTEST_SKIP() << GetParam().name << " runs images made here";
  PayloadHeader header;
  std::vector<uint8_t> body;
  ASSERT_TRUE(PackPayload(Bytes(TokenisedImage(SCRIPT)), 1, 0, NO_RESULT_STATUS, &header, &body));
  RunResult run = Run(Write("image", header, body), {"x"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitStatus, Status8(1017));
}

struct Damage {
  const char* name;
  uint32_t key;
  void (*apply)(PayloadHeader* header, std::vector<uint8_t>* body);
  int32_t status;
  const char* message;  // after "KELDORAN(status): "; %s is the file's path
};

const Damage DAMAGES[] = {
    // A flipped bit in a plain body: the checksum no longer matches.
    {"plain body bit", 0, [](PayloadHeader*, std::vector<uint8_t>* b) { (*b)[3] ^= 0x10; }, 1015,
     "Runtime Corruption Detected"},
    // A scrambled body decoded right, checked against a wrong checksum.
    {"checksum", 0x5EED1234, [](PayloadHeader* h, std::vector<uint8_t>*) { h->checksum ^= 1; },
     1015, "Runtime Corruption Detected"},
    // A payload header without its magic.
    {"magic", 0x5EED1234, [](PayloadHeader* h, std::vector<uint8_t>*) { h->magic = 0x2424; }, 1014,
     "Can't find C5$ header (%s)"},
    // A scrambled body cut in half: the descrambler's mask runs from the
    // end, so what is left turns into bytes that are not a zlib stream.
    {"zlib stream", 0x5EED1234,
     [](PayloadHeader* h, std::vector<uint8_t>* b) {
       b->resize(b->size() / 2);
       h->storedLength = static_cast<uint32_t>(b->size());
     },
     1016, "Decompress of rexx code failed (CompressRc=-3)"},
};

TEST_P(CrossTarget, ADamagedFileEndsWithItsMessage) {
  for (const Damage& damage : DAMAGES) {
    SCOPED_TRACE(damage.name);
    PayloadHeader header;
    std::vector<uint8_t> body;
    ASSERT_TRUE(
        PackPayload(Bytes(SCRIPT), CODE_FORM_SOURCE, damage.key, NO_RESULT_STATUS, &header, &body));
    damage.apply(&header, &body);
    std::string path = Write("damaged", header, body);
    RunResult run = Run(path);
    EXPECT_EQ(run.exitStatus, Status8(damage.status));
    EXPECT_EQ(run.err, FATAL_TEXT(damage.status, damage.message, RealPath(path).c_str()));
    EXPECT_EQ(run.out, "");
  }
}

// The tool writes the same bytes twice, and what follows the target's image
// is the very container that it writes after this machine's launcher.
TEST_P(CrossTarget, PackingTwiceGivesTheSameBytes) {
  WriteFile(dir + "/same.rex", SCRIPT);
  auto pack = [&](const std::string& launcher, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"pack", "--launcher", launcher, "-o", dir + "/out"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir + "/same.rex");
    RunResult run = RunTool(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return ReadFile(dir + "/out");
  };
  std::vector<uint8_t> image = ReadFile(Launcher());
  size_t imageEnd = image.size();
  size_t hostImageEnd = LauncherImage().size();

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--plain"}}) {
    SCOPED_TRACE(options.empty() ? "scrambled" : "plain");
    std::vector<uint8_t> first = pack(Launcher(), options);
    EXPECT_EQ(pack(Launcher(), options), first);
    ASSERT_GT(first.size(), imageEnd);
    EXPECT_TRUE(PackedFrom(image, first));
    RunResult run = Run(dir + "/out");
    EXPECT_EQ(run.exitStatus, 200) << run.err;
    // The container, the note's descriptor, is the same bytes as behind the
    // host's launcher; only the note's header words follow the target's order.
    std::vector<uint8_t> host = pack(LauncherPath(), options);
    ASSERT_GT(host.size(), hostImageEnd);
    ContainerNote targetNote, hostNote;
    ASSERT_TRUE(NoteIn(first, &targetNote));
    ASSERT_TRUE(NoteIn(host, &hostNote));
    EXPECT_TRUE(std::equal(first.begin() + static_cast<long>(targetNote.descAt), first.end(),
                           host.begin() + static_cast<long>(hostNote.descAt), host.end()));
  }
}

// keldoran pack --target NAME: the target's launcher, named by the tool.
TEST_P(CrossTarget, PackingForTheTargetRunsThere) {
  const Target& target = GetParam();
  WriteFile(dir + "/t.rex", SCRIPT);
  std::string description = std::string(target.name) + " (ELF " +
                            (target.elfClass == ELFCLASS64 ? "64" : "32") + "-bit " +
                            (target.byteOrder == ELFDATA2MSB ? "big" : "little") + "-endian)";
  for (bool tokenised : {false, true}) {
    SCOPED_TRACE(tokenised ? "tokenised" : "source");
    std::string out = dir + (tokenised ? "/tokenised" : "/source");
    std::vector<std::string> args = {"pack", "--target", target.name, "-o", out, dir + "/t.rex"};
    if (tokenised)
      args.push_back("--tokenised");
    RunResult packed = RunTool(args);
    if (tokenised && !RunsImagesOfThisMachine(target)) {
      // Refused before anything is written.
      EXPECT_EQ(packed.exitStatus, 1);
      EXPECT_NE(packed.err.find("is for " + description), std::string::npos) << packed.err;
      EXPECT_NE(packed.err.find("pack the source instead"), std::string::npos) << packed.err;
      EXPECT_FALSE(FileExists(out));
      continue;
    }
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;
    RunResult run = Run(out, {"a", "b"});
    EXPECT_EQ(run.exitStatus, 203) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "tail=[a b] 2");

    RunResult inspected = RunTool({"inspect", out});
    EXPECT_EQ(inspected.exitStatus, 0) << inspected.err;
    EXPECT_EQ(ReportFields(inspected.out)["architecture"], description);
  }
}

// keldoran extract reads a target's file as it reads this machine's, and
// the script packs back to the same bytes.
TEST_P(CrossTarget, ExtractGivesBackTheScriptOfATargetsFile) {
  WriteFile(dir + "/t.rex", SCRIPT);
  // Scrambled and plain.
  for (std::string form : {"--no-result-status=0", "--plain"}) {
    SCOPED_TRACE(form);
    auto pack = [&](const std::string& script) {
      RunResult run =
          RunTool({"pack", "--target", GetParam().name, form, "-o", dir + "/t", script});
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      return ReadFile(dir + "/t");
    };
    std::vector<uint8_t> first = pack(dir + "/t.rex");
    RunResult run = RunTool({"extract", dir + "/t", "-o", dir + "/back.rex"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(dir + "/back.rex"), Bytes(SCRIPT));
    EXPECT_EQ(pack(dir + "/back.rex"), first);
  }
}

// A program of several files, packed for the target, runs there as regina
// runs it here from its files: the routines are found in the packed file.
TEST_P(CrossTarget, APackedProgramFindsItsRoutinesThere) {
  std::string source = dir + "/source";
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteFile(source + "/main.rex",
            "parse arg n\nsay 'twice' TWICE(n)\ncall CHAIN n\nsay 'chain' result\n"
            "parse source . . me\nsay 'main' me\nreturn TWICE(n) + 1\n");
  WriteFile(source + "/TWICE.rex", "return arg(1) * 2\n");
  WriteFile(source + "/CHAIN.rex",
            "parse source . how me\nsay how me 'has' lines(me, 'c') 'lines'\n"
            "return TWICE(arg(1)) TWICE(TWICE(arg(1)))\n");
  std::string out = dir + "/program";
  RunResult packed = RunTool({"pack", "--target", GetParam().name, "-o", out, source + "/main.rex",
                              source + "/TWICE.rex", source + "/CHAIN.rex"});
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;

  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "REGINA_MACROS=" + source};
  RunResult oracle = RunProgram({"/usr/bin/regina", source + "/main.rex", "5"}, &env);
  RunResult run = Run(out, {"5"});
  // The main script's path and the routines' folder, in the order given.
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  auto normalise = [](std::string text, const Pairs& pairs) {
    for (const auto& [from, to] : pairs)
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(normalise(run.out, {{out + "/", "FOLDER/"}, {out, "MAIN"}}),
            normalise(oracle.out, {{source + "/main.rex", "MAIN"}, {source + "/", "FOLDER/"}}));
  EXPECT_EQ(run.err, oracle.err);
  EXPECT_EQ(run.exitStatus, 11);
  EXPECT_EQ(oracle.exitStatus, 11);
}

// A program with data files, packed for the target, reads them there as
// regina reads them here from its folder: a relative name, a binary file
// in a sub-folder through CHARIN, and the PARSE SOURCE way, with its
// sizes; the packed file runs in an empty folder.
TEST_P(CrossTarget, APackedProgramReadsItsDataThere) {
  std::string source = dir + "/source", empty = dir + "/empty", bin = dir + "/bin";
  for (const std::string& folder : {source, source + "/data", empty, bin})
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFile(source + "/main.rex",
            "do while lines('words.txt') > 0; say linein('words.txt'); end\n"
            "say chars('data/bytes.bin') c2x(charin('data/bytes.bin', 1, 6))\n"
            "parse source . . me\n"
            "f = left(me, lastpos('/', me)) || 'data/bytes.bin'\n"
            "say stream(f, 'c', 'query size') c2x(charin(f, 5, 2))\n"
            "return 0\n");
  WriteFile(source + "/words.txt", "pear\napple\n");
  WriteFile(source + "/data/bytes.bin", std::string("\0\xFF\r\n\x1A\x80", 6));
  std::string out = bin + "/program";
  RunResult packed = RunTool({"pack", "--target", GetParam().name, "-o", out, source + "/main.rex",
                              "--data", source + "/words.txt", "--data", source + "/data"});
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;

  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  RunResult oracle =
      RunProgram({"/usr/bin/env", "-C", source, "/usr/bin/regina", source + "/main.rex"}, &env);
  RunResult run = RunProgram({"/usr/bin/env", "-C", empty, qemu, out}, &env);
  EXPECT_EQ(run.out, oracle.out);
  EXPECT_EQ(oracle.out, "pear\napple\n6 00FF0D0A1A80\n6 1A80\n");
  EXPECT_EQ(run.err, oracle.err);
  EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, CrossTarget, testing::ValuesIn(KnownTargets()),
                         [](const testing::TestParamInfo<Target>& info) {
                           return info.param.name;
                         });

}  // namespace

namespace {

// The targets that this build made, as the tool lists them.
std::string ConfiguredList() {
  std::istringstream names(KELDORAN_CONFIGURED_TARGETS);
  std::vector<std::string> sorted;
  std::string name, list;
  while (names >> name)
    sorted.push_back(name);
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& each : sorted)
    list += " " + each;
  return list.empty() ? " none" : list;
}

TEST(TargetOption, TheToolNamesTheTargetsItHas) {
  RunResult help = RunTool({"pack", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("\nTargets installed here:" + ConfiguredList() + "\n"), std::string::npos)
      << help.out;

  std::string dir = TempDir();
  WriteFile(dir + "/t.rex", "return 1");
  const std::vector<std::string> unknown[] = {
      {"vax"},         // no such architecture
      {"x86-64"},      // this machine's launcher is not a target
      {"../targets"},  // a path, not a name
      {"."},
  };
  for (const std::vector<std::string>& name : unknown) {
    SCOPED_TRACE(name[0]);
    RunResult run = RunTool({"pack", "--target", name[0], "-o", dir + "/out", dir + "/t.rex"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "keldoran: no launcher for the target '" + name[0] +
                           "' here; targets installed:" + ConfiguredList() +
                           " (try 'keldoran pack --help')\n");
    EXPECT_FALSE(FileExists(dir + "/out"));
  }

  RunResult both = RunTool({"pack", "--target", "aarch64", "--launcher", LauncherPath(), "-o",
                            dir + "/out", dir + "/t.rex"});
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_NE(both.err.find("--launcher and --target"), std::string::npos) << both.err;
  EXPECT_FALSE(FileExists(dir + "/out"));
}

TEST(TargetOption, InspectNamesThisMachinesArchitecture) {
  std::string path = WritePacked(TempDir() + "/here", "return 1");
  RunResult inspected = RunTool({"inspect", path});
  EXPECT_EQ(inspected.exitStatus, 0) << inspected.err;
  EXPECT_EQ(ReportFields(inspected.out)["architecture"], "x86-64 (ELF 64-bit little-endian)");

  // A container without an ELF image in front of it.
  PayloadHeader header;
  std::vector<uint8_t> body, bare;
  ASSERT_TRUE(
      PackPayload(Bytes("return 1"), CODE_FORM_SOURCE, 0, NO_RESULT_STATUS, &header, &body));
  AppendContainer(header, body, &bare);
  std::string barePath = TempDir() + "/bare";
  WriteFile(barePath, bare);
  inspected = RunTool({"inspect", barePath});
  EXPECT_EQ(inspected.exitStatus, 0) << inspected.err;
  EXPECT_EQ(ReportFields(inspected.out)["architecture"], "none (no ELF image)");
}

}  // namespace
