// RexxUtil on the other architectures: the same scripts, packed with
// --target for each and run under qemu-user, print what regina prints
// here. Targets that this build did not make are skipped.

#include <unistd.h>

#include <sstream>

#include "tests/rexxutil_oracle.h"

namespace {

struct Target {
  std::string name;
  std::string qemu;
};

// The build's list of targets (cmake/targets.txt), "NAME:QEMU ...".
std::vector<Target> KnownTargets() {
  std::vector<Target> targets;
  std::istringstream words(KELDORAN_KNOWN_TARGETS);
  std::string word;
  while (words >> word) {
    size_t colon = word.find(':');
    targets.push_back(
        {word.substr(0, colon), colon == std::string::npos ? "" : word.substr(colon + 1)});
  }
  return targets;
}

void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

#define SHOW_STEM "say 'rc' rc 'count' s.0; do i = 1 to s.0; say s.i; end\n"

// One row per behaviour; each group's functions belong here as they come,
// those that differ by word size or byte order above all (numbers, handles,
// binary strings, times before 1970 and sizes). RxFuncErrMsg is left out:
// it names the library where Debian puts it on each architecture.
const OracleCase CROSS_CASES[] = {
    {"loading and dropping", LOAD_REXXUTIL
     "say RxFuncQuery('SysFileTree') RxFuncAdd('SysLoadFuncs', 'RexxUtil', 'SysLoadFuncs')\n"
     "say RxFuncAdd('X', 'RexxUtil', 'Nothing') RxFuncAdd('Y', 'RexxUtil', 'SysMkDir') y('n')\n"
     "say SysDropFuncs() RxFuncQuery('SysFileTree')\n"
     "exit 0\n"},
    {"listing a tree",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'SL')\n" SHOW_STEM
                   "rc = SysFileTree('*.txt', 's', 'FSO')\n" SHOW_STEM "exit 0\n",
     "mkdir -p d/e && printf 'hello\\n' > a.txt && printf 'xyz' > d/b.txt && "
     "touch -d '2001-07-04 12:34:56' a.txt d/b.txt d/e d"},
    {"folders and files",
     LOAD_REXXUTIL
     "say SysMkDir('n') SysMkDir('n') SysCopyObject('f', 'n/g') SysMoveObject('n/g', 'h')\n"
     "say SysFileDelete('h') SysFileDelete('h') SysRmDir('n') SysRmDir('n')\n"
     "exit 0\n",
     "printf 'data\\n' > f"},
    {"file times, before 1970 too",
     LOAD_REXXUTIL "say SysSetFileDateTime('f', '2003-13-05', '25:07:08') SysGetFileDateTime('f')\n"
                   "say SysSetFileDateTime('f', '1960-05-06', '07:08:09') SysGetFileDateTime('f')\n"
                   "say SysGetFileDateTime('f', 'a') SysGetFileDateTime('missing')\n"
                   "exit 0\n",
     "printf 'data\\n' > f && touch -a -d '2002-01-02 03:04:05' f"},
    {"searching",
     LOAD_REXXUTIL
     "rc = SysFileSearch('HELLO', 't', 's', 'N')\n" SHOW_STEM
     "say SysSearchPath('KDPATH', 'tool') SysFileSystemType()\n"
     "n = SysTempFileName('tmp#-#-#', '#'); say length(n) datatype(space(translate(substr(n, 4), ' "
     "', '-'), 0), 'W')\n"
     "parse value SysDriveInfo('.') with . free total .; say datatype(free, 'W') (total > 0)\n"
     "exit 0\n",
     "printf 'Hello\\nno\\r\\nhello there' > t && mkdir b && touch b/tool"},
};

bool Configured(const Target& target) {
  std::istringstream names(KELDORAN_CONFIGURED_TARGETS);
  std::string name;
  while (names >> name)
    if (name == target.name)
      return true;
  return false;
}

std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return folder + "/" + program;
  return "";
}

class RexxUtilCross : public testing::TestWithParam<Target> {};

TEST_P(RexxUtilCross, PrintsWhatReginaPrintsHere) {
  const Target& target = GetParam();
  if (!Configured(target))
    GTEST_SKIP() << target.name << " is not built here";
  std::string qemu = FindOnPath(target.qemu);
  if (qemu.empty())
    GTEST_SKIP() << target.qemu << " is not installed";
  for (const OracleCase& c : CROSS_CASES) {
    SCOPED_TRACE(c.name);
    OracleRuns runs = RunBothPacked(c, {"--target", target.name}, {qemu}, {"TZ=UTC", "KDPATH=a:b"});
    EXPECT_EQ(runs.packed.out, runs.regina.out);
    EXPECT_EQ(runs.packed.err, runs.regina.err);
    EXPECT_EQ(runs.packed.exitStatus, PackedStatusFor(runs.regina));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RexxUtilCross, testing::ValuesIn(KnownTargets()),
                         [](const testing::TestParamInfo<Target>& info) {
                           return info.param.name;
                         });

}  // namespace
