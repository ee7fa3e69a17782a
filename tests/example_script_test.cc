// The bundled example, packed with the built tool as the README shows it,
// runs and greets.

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

TEST(ExampleScript, PacksAndRunsAsTheReadmeShows) {
  std::string packed = TempDir() + "/hello";
  RunResult pack =
      RunProgram({PackerPath(), "pack", std::string(EXAMPLES_DIR) + "/hello.rex", "-o", packed});
  ASSERT_EQ(pack.exitStatus, 0) << pack.err;

  RunResult run = RunProgram({packed, "Ada", "Lovelace"});
  EXPECT_EQ(run.exitStatus, 12) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Hello, Ada Lovelace!");
  EXPECT_EQ(run.err, "");

  RunResult alone = RunProgram({packed});
  EXPECT_EQ(alone.out.substr(0, alone.out.find('\n')), "Hello, world!");
  EXPECT_EQ(alone.exitStatus, 5);
}

}  // namespace
