// SysFileTree in a self-contained file lists as regina's RexxUtil does:
// the formats, the options, the attribute mask and the errors.

#include "tests/rexxutil_oracle.h"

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
