// SysFileTree in a self-contained file lists as regina's RexxUtil does:
// the formats, the options, the attribute mask and the errors.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/rexxutil_oracle.h"
#include "tests/tool_test_support.h"

namespace {

const std::vector<std::string> UTC = {"TZ=UTC"};

// A small tree with fixed times: files, a dot file, a folder with a file
// and a subfolder, a symlink to a folder and an empty folder.
constexpr char TREE[] =
    "mkdir -p d/sub e && printf 'hello\\n' > a.txt && printf 'xx' > b.dat && "
    "printf '' > .hidden && printf 'inner' > d/in.txt && printf 'deep' > d/sub/deep.txt && "
    "ln -s d link && chmod 600 b.dat && "
    "touch -h -d '2001-07-04 12:34:56' a.txt b.dat .hidden d d/in.txt d/sub d/sub/deep.txt e "
    "link .";

// Prints the stem, then the result.
#define SHOW_STEM             \
  "say 'rc' rc 'count' s.0\n" \
  "do i = 1 to s.0; say s.i; end\n"

const OracleCase LISTING_CASES[] = {
    {"everything here", LOAD_REXXUTIL "rc = SysFileTree('*', 's')\n" SHOW_STEM "exit 0\n", TREE},
    {"files only", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'F')\n" SHOW_STEM "exit 0\n", TREE},
    {"folders only", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'd')\n" SHOW_STEM "exit 0\n", TREE},
    {"both by B", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'B')\n" SHOW_STEM "exit 0\n", TREE},
    {"recursing", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'S')\n" SHOW_STEM "exit 0\n", TREE},
    {"recursing for a pattern",
     LOAD_REXXUTIL "rc = SysFileTree('*.txt', 's', 'FS')\n" SHOW_STEM "exit 0\n", TREE},
    {"names only", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'SO')\n" SHOW_STEM "exit 0\n", TREE},
    {"the T time form", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 't')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"the L time form", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'L')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"the later time letter wins",
     LOAD_REXXUTIL "rc = SysFileTree('*.txt', 's', 'LT')\n" SHOW_STEM
                   "rc = SysFileTree('*.txt', 's', 'TL')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"unknown letters ignored",
     LOAD_REXXUTIL "rc = SysFileTree('*.txt', 's', 'xyzF')\n" SHOW_STEM "exit 0\n", TREE},
};

const OracleCase SPEC_CASES[] = {
    {"a pattern with ? and brackets",
     LOAD_REXXUTIL "rc = SysFileTree('?.[td]*', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"patterns are case-sensitive",
     LOAD_REXXUTIL "rc = SysFileTree('A.TXT', 's')\n" SHOW_STEM "exit 0\n", TREE},
    {"a folder part, relative",
     LOAD_REXXUTIL "rc = SysFileTree('d/*', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"a folder part with dots and doubled slashes",
     LOAD_REXXUTIL "rc = SysFileTree('./d//sub/../*.txt', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"a name ending in a slash",
     LOAD_REXXUTIL "rc = SysFileTree('d/', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"an empty name", LOAD_REXXUTIL "rc = SysFileTree('', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"through the symlink",
     LOAD_REXXUTIL "rc = SysFileTree('link/*', 's', 'O')\n" SHOW_STEM "exit 0\n", TREE},
    {"the root folder", LOAD_REXXUTIL "rc = SysFileTree('/et?', 's', 'DO')\n" SHOW_STEM "exit 0\n"},
    {"a file named as the folder",
     LOAD_REXXUTIL "rc = SysFileTree('a.txt/*', 's')\n" SHOW_STEM "exit 0\n", TREE},
    {"no match", LOAD_REXXUTIL "rc = SysFileTree('*.none', 's')\n" SHOW_STEM "exit 0\n", TREE},
    {"a missing folder",
     LOAD_REXXUTIL "s.7 = 'old'; rc = SysFileTree('missing/*', 's')\n" SHOW_STEM
                   "say s.7\nexit 0\n",
     TREE},
    {"a wildcard in the folder part",
     LOAD_REXXUTIL "rc = SysFileTree('*/*.txt', 's')\n" SHOW_STEM "exit 0\n", TREE},
    {"the stem is replaced",
     LOAD_REXXUTIL "s.9 = 'old'; s.x = 'tail'; rc = SysFileTree('a.txt', 's.', 'O')\n" SHOW_STEM
                   "say s.9 s.x\nexit 0\n",
     TREE},
    {"a stem with a compound name",
     LOAD_REXXUTIL "k = 'K'; rc = SysFileTree('a.txt', 'x.k.', 'O')\n"
                   "say rc x.K.0 x.K.1\nexit 0\n",
     TREE},
};

const OracleCase MASK_CASES[] = {
    {"folders by the archive bit (two links)",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '+')\n" SHOW_STEM "exit 0\n", TREE},
    {"not searchable", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '*-')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"searchable", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '*+***')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"readable and writable (root passes)",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '**--')\n" SHOW_STEM "exit 0\n", TREE},
    {"system owner",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '****+')\n" SHOW_STEM
                   "rc = SysFileTree('*', 's', 'O', '****-')\n" SHOW_STEM "exit 0\n",
     TREE},
    {"a rejected folder is not descended into",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'SO', '*-')\n" SHOW_STEM "exit 0\n", TREE},
    {"a longer mask is cut, new attributes ignored",
     LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'O', '*+***++', '+-')\n" SHOW_STEM "exit 0\n", TREE},
};

const OracleCase ERROR_CASES[] = {
    {"one argument", LOAD_REXXUTIL "say 'before'\nrc = SysFileTree('*')\nexit 0\n"},
    {"a trailing omitted stem", LOAD_REXXUTIL "rc = SysFileTree('*', )\nexit 0\n"},
    {"six arguments", LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'F', '*', '*', 'x')\nexit 0\n"},
    {"an omitted options argument",
     LOAD_REXXUTIL "rc = SysFileTree('*.txt', 's', , '*')\n" SHOW_STEM "exit 0\n", TREE},
};

TEST(RexxUtilFileTree, ListingsAsUnderRegina) {
  for (const OracleCase& c : LISTING_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileTree, SpecsAsUnderRegina) {
  for (const OracleCase& c : SPEC_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileTree, AttributeMasksAsUnderRegina) {
  for (const OracleCase& c : MASK_CASES)
    ExpectSameAsRegina(c, UTC);
}

TEST(RexxUtilFileTree, ErrorsAsUnderRegina) {
  for (const OracleCase& c : ERROR_CASES)
    ExpectSameAsRegina(c, UTC);
}

// Times are local: TZ moves them.
TEST(RexxUtilFileTree, TimesAreLocal) {
  ExpectSameAsRegina(
      {"summer time in Berlin",
       LOAD_REXXUTIL "rc = SysFileTree('a.txt', 's', 'L')\n" SHOW_STEM "exit 0\n", TREE},
      {"TZ=Europe/Berlin"});
}

// Regina's library takes the type of entries from d_type with a bit test
// that classes a socket as a folder under O; the launcher lists the socket
// as the file it is.
TEST(RexxUtilFileTree, SocketIsNoFolder) {
  OracleCase c{"a socket",
               LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'DO')\n" SHOW_STEM
                             "rc = SysFileTree('*', 's', 'FO')\n" SHOW_STEM "exit 0\n",
               "mkdir d && perl -MIO::Socket::UNIX -e "
               "'IO::Socket::UNIX->new(Local => \"sock\", Listen => 1)'"};
  OracleRuns runs = RunBoth(c, UTC);
  std::string folder = runs.folder;
  EXPECT_EQ(runs.packed.out, "rc 0 count 1\n" + folder + "/d\nrc 0 count 1\n" + folder + "/sock\n");
  EXPECT_EQ(runs.packed.exitStatus, 0);
  EXPECT_NE(runs.regina.out, runs.packed.out);  // regina's lists the socket as a folder
}

}  // namespace

namespace {

// Every entry of a deep tree is listed, past PATH_MAX and past the limit of
// open files: the walk holds one folder open at a time.
TEST(RexxUtilFileTree, DeepTreesAreListedWhole) {
  struct Case {
    const char* name;
    std::string setup;
    size_t entries;  // folders and the leaf
  };
  const Case cases[] = {
      {"200 folders of 26 characters",
       // The shell's cd fails past PATH_MAX: perl goes down step by step.
       "perl -e 'for (1 .. 200) { mkdir \"abcdefghijklmnopqrstuvwxyz\" or die; "
       "chdir \"abcdefghijklmnopqrstuvwxyz\" or die } open(F, \">leaf\") or die'",
       201},
      {"1100 folders with 1024 files open at most",
       "( for i in $(seq 1100); do mkdir d && cd d || exit 1; done; : > leaf ) && ulimit -n 1024",
       1101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OracleRuns runs = RunBoth({c.name,
                               LOAD_REXXUTIL "rc = SysFileTree('*', 's', 'SO')\n"
                                             "say rc s.0\n"
                                             "rc = SysFileTree('*', 's', 'SFO')\n"
                                             "say rc s.0 right(s.1, 5)\n"
                                             "exit 0\n",
                               c.setup, "", "rm -rf a* d"});
    EXPECT_EQ(runs.packed.out, "0 " + std::to_string(c.entries) + "\n0 1 /leaf\n");
    EXPECT_EQ(runs.packed.exitStatus, 0);
  }
}

// Runs argv as the user nobody.
RunResult RunAsNobody(std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return RunProgram(argv);
}

// The lines of a run's output after the first, sorted: readdir's order is
// the file system's.
std::vector<std::string> SortedLinesAfterFirst(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = out.find('\n') + 1, end; (end = out.find('\n', at)) != std::string::npos;
       at = end + 1)
    lines.push_back(out.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// For a user without the right to search a folder, its names are listed
// as regina lists them; what truly cannot be listed (the entries of a
// folder that cannot be read, or searched) makes the result 1, where
// regina's says 0.
TEST(RexxUtilFileTree, FoldersThatCannotBeSearched) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run as another user";
  std::string dir = TempDir();
  // The folder the tests' own temporary folders are made in, when it is one
  // of theirs, must let nobody through too.
  std::string parent = dir.substr(0, dir.rfind('/'));
  if (parent.find("/keldoran-") != std::string::npos) {
    ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
  }
  ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                        "cd '" + dir +
                            "' && mkdir -p t/ok t/r/sub t/u && : > t/ok/f3 && : > t/r/f1 && "
                            ": > t/r/sub/f2 && : > t/u/x && chmod 444 t/r && chmod 0 t/u && "
                            "chmod 755 . t"})
                .exitStatus,
            0);
  struct Case {
    const char* options;
    const char* rc;  // the launcher's; regina's is 0
  };
  for (Case c : {Case{"SO", "1"}, Case{"O", "0"}}) {
    SCOPED_TRACE(c.options);
    std::string script = std::string(LOAD_REXXUTIL) + "rc = SysFileTree('" + dir + "/t/*', 's', '" +
                         c.options + "')\nsay rc\ndo i = 1 to s.0; say s.i; end\nexit 0\n";
    WriteFile(dir + "/prog.rex", script);
    WritePacked(dir + "/prog", script);
    ASSERT_EQ(chmod((dir + "/prog.rex").c_str(), 0644), 0);
    RunResult regina = RunAsNobody({"/usr/bin/regina", dir + "/prog.rex"});
    RunResult packed = RunAsNobody({dir + "/prog"});
    EXPECT_EQ(regina.out.substr(0, 2), "0\n") << regina.out << regina.err;
    EXPECT_EQ(packed.out.substr(0, 2), std::string(c.rc) + "\n") << packed.out << packed.err;
    EXPECT_EQ(SortedLinesAfterFirst(packed.out), SortedLinesAfterFirst(regina.out));
    if (c.options[0] == 'S') {  // regina lists the names of the folder it cannot search
      EXPECT_NE(packed.out.find(dir + "/t/r/f1\n"), std::string::npos) << packed.out;
    }
    EXPECT_EQ(packed.exitStatus, 0);
  }
  // The full listing needs each entry's details, which a folder that
  // cannot be searched does not give: the entries it names are missing,
  // and the result says so.
  std::string script = std::string(LOAD_REXXUTIL) + "rc = SysFileTree('" + dir +
                       "/t/r/*', 's', 'L')\nsay rc s.0\nexit 0\n";
  WritePacked(dir + "/prog", script);
  EXPECT_EQ(RunAsNobody({dir + "/prog"}).out, "1 0\n");
  RunProgram({"/bin/chmod", "-R", "u+rwx", dir + "/t"});
}

}  // namespace
