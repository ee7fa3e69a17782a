// KELDORAN_STATIC_INTERPRETER=OFF gives a launcher that uses the installed
// Regina, also in a build folder that was first configured with ON: the two
// forms keep their libraries in cache variables of their own.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/support.h"

namespace {

RunResult Cmake(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), CMAKE_COMMAND);
  return RunProgram(arguments);
}

TEST(SharedInterpreterBuild, SwitchingToOffLinksTheSharedRegina) {
  // Built without optimisation or debug information, and with paths inside
  // the tree made relative for ccache, so that runs after the first are quick.
  std::string tree = TempDir();
  setenv("CCACHE_BASEDIR", tree.c_str(), 1);
  RunResult run =
      Cmake({"-S", SOURCE_DIR, "-B", tree, "-DCMAKE_BUILD_TYPE=None", "-DKELDORAN_TESTS=OFF",
             "-DKELDORAN_STATIC_INTERPRETER=ON", "-DCMAKE_C_COMPILER_LAUNCHER=" COMPILER_LAUNCHER,
             "-DCMAKE_CXX_COMPILER_LAUNCHER=" COMPILER_LAUNCHER});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  run = Cmake({"-S", SOURCE_DIR, "-B", tree, "-DKELDORAN_STATIC_INTERPRETER=OFF"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  run = Cmake({"--build", tree, "--target", "keldoran-launcher", "-j2"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

  std::string launcher = tree + "/keldoran-launcher";
  run = RunProgram({"/usr/bin/readelf", "-dW", launcher});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("(NEEDED)             Shared library: [libregina.so"), std::string::npos)
      << run.out;
  run = RunProgram({"/usr/bin/readelf", "-lW", launcher});
  EXPECT_NE(run.out.find("INTERP"), std::string::npos) << run.out;

  // It runs, with its empty container appended.
  run = RunProgram({launcher});
  EXPECT_EQ(run.exitStatus, Status8(1010)) << run.err;
}

}  // namespace
