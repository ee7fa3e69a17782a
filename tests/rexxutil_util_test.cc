// The helpers every RexxUtil function shares, linked on their own: they
// need none of the groups of functions (only the loading code knows those),
// so this test links rexxutil/util.cc and nothing else of RexxUtil.

#include <gtest/gtest.h>

#include <cerrno>

#include "rexxutil/util.h"

namespace {

TEST(RexxUtilHelpers, FileReturnCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},         {ENOTDIR, 3}, {EPERM, 5},   {EEXIST, 5},   {EDQUOT, 5},
      {EBUSY, 32},         {ELOOP, 36},  {EINVAL, 87}, {ENOSPC, 108}, {EROFS, 108},
      {ENAMETOOLONG, 206}, {EACCES, 1},  {EIO, 1},
  };
  for (auto [error, code] : cases)
    EXPECT_EQ(FileReturnCode(error), code) << error;
}

TEST(RexxUtilHelpers, StemNamesAndCase) {
  EXPECT_EQ(StemName("abc"), "ABC.");
  EXPECT_EQ(StemName("a.b."), "A.B.");
  EXPECT_EQ(StemName(""), ".");
  EXPECT_EQ(Upper("mIx\xe9"
                  "d 1"),
            "MIX\xe9"
            "D 1");  // ASCII letters only
}

TEST(RexxUtilHelpers, Arguments) {
  char first[] = " -12x", third[] = "9000000000000000000";
  RXSTRING argv[3] = {{5, first}, {0, nullptr}, {19, third}};
  EXPECT_TRUE(ArgGiven(3, argv, 0));
  EXPECT_FALSE(ArgGiven(3, argv, 1));  // omitted in the middle
  EXPECT_FALSE(ArgGiven(3, argv, 3));  // beyond the count
  EXPECT_EQ(Arg(3, argv, 1), "");
  EXPECT_EQ(AtoiArg(3, argv, 0), -12);
  EXPECT_EQ(AtoiArg(3, argv, 2), 9000000000000000000L);
  EXPECT_EQ(UpperArg(1, argv, 0), " -12X");
}

}  // namespace
