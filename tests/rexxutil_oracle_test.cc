// The differential harness itself: on scripts that use nothing of RexxUtil
// the two sides must already agree, errors and statuses included.

#include "tests/rexxutil_oracle.h"

namespace {

const OracleCase PLAIN_CASES[] = {
    {"output and a status", "say 'one'; call lineout 'stderr', 'two'; exit 7\n"},
    // Regina's error 40.3 after its traceback: regina exits with -40, the
    // launcher with 1012.
    {"a built-in called wrongly", "say 'before'\nx = substr()\nsay 'not reached'\n"},
    {"the folder that setup made", "say stream('given', 'c', 'query exists') <> ''; exit 0\n",
     "touch given"},
};

TEST(RexxUtilOracle, PlainScriptsAgree) {
  for (const OracleCase& c : PLAIN_CASES)
    ExpectSameAsRegina(c);
}

TEST(RexxUtilOracle, ErrorStatusMapsToTheLaunchers) {
  OracleRuns runs = RunBoth(PLAIN_CASES[1]);
  EXPECT_EQ(runs.regina.exitStatus, Status8(-40));
  EXPECT_EQ(runs.packed.exitStatus, Status8(1012));
  EXPECT_NE(runs.regina.err.find("Error 40 running \"PROGRAM\", line 2"), std::string::npos)
      << runs.regina.err;
}

}  // namespace
