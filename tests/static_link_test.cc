// The launcher needs no shared library but the C library's, so a packed
// executable runs where Regina, zlib or the C++ runtime are not installed.

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

TEST(StaticLink, TheLauncherNeedsOnlyTheCLibrary) {
  RunResult run = RunProgram({"/usr/bin/readelf", "-d", "-W", LauncherPath()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> needed;
  size_t at = 0;
  while ((at = run.out.find("(NEEDED)", at)) != std::string::npos) {
    size_t open = run.out.find('[', at), close = run.out.find(']', open);
    needed.push_back(run.out.substr(open + 1, close - open - 1));
    at = close;
  }
  ASSERT_FALSE(needed.empty()) << run.out;
  for (const std::string& library : needed) {
    bool cLibrary = library.starts_with("libc.so") || library.starts_with("ld-linux") ||
                    library.starts_with("libm.so");
    // A sanitizer build brings the sanitizers' own runtimes.
    bool sanitizer = library.starts_with("libasan") || library.starts_with("libubsan");
    EXPECT_TRUE(cLibrary || sanitizer) << library;
    for (const char* unwanted : {"libregina", "libz.", "libstdc++", "libgcc_s"})
      EXPECT_EQ(library.find(unwanted), std::string::npos) << library;
  }
}

}  // namespace
