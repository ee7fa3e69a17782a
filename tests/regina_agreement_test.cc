// What a script learns from the machine through the launcher's own C
// library (the user, the date and time in the local zone, commands and the
// shell) is what regina, with the machine's C library, tells it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/support.h"

extern char** environ;

namespace {

const char* const SCRIPT =
    "say 'user ['userid()']'\n"
    "say 'now' date('S') time() '|' date() '|' date('W')\n"
    "'echo a command, run without a shell'\n"
    "say 'rc' rc\n"
    "'false'\n"
    "say 'rc' rc\n"
    "address system 'printf \"pear\\napple\\nfig\\n\" | sort | tr a-z A-Z'\n"
    "say 'rc' rc\n"
    "address system 'echo to standard error >&2; exit 3'\n"
    "say 'rc' rc\n"
    "return 0\n";

// The environment of this process, with TZ set to zone ("" removes it).
std::vector<std::string> EnvironmentWithZone(const std::string& zone) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TZ=", 0) != 0)
      env.push_back(*e);
  if (!zone.empty())
    env.push_back("TZ=" + zone);
  return env;
}

// The line that tells the date and time ("now YYYYMMDD hh:mm:ss | ..."), so
// that two of them compare in time order; and the output without it.
std::string NowLine(const std::string& out) {
  size_t at = out.find("\nnow ");
  return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

std::string WithoutNow(const std::string& out) {
  std::string line = NowLine(out);
  return line.empty() ? out
                      : out.substr(0, out.find(line)) + out.substr(out.find(line) + line.size());
}

TEST(ReginaAgreement, UserDateTimeAndCommandsAreAsInRegina) {
  std::string dir = TempDir();
  std::string script = dir + "/agree.rex";
  WriteFile(script, SCRIPT);
  std::string packed = WritePacked(dir + "/agree", SCRIPT);

  // The machine's zone (/etc/localtime), a zone file with a half-hour
  // offset, and a zone given in full.
  for (const char* zone : {"", "Asia/Kolkata", "EST+5"}) {
    std::vector<std::string> env = EnvironmentWithZone(zone);
    // The clock moves between the runs: regina runs before and after, and
    // the packed file's time must lie between theirs.
    RunResult before = RunProgram({"/usr/bin/regina", script}, &env);
    RunResult run = RunProgram({packed}, &env);
    RunResult after = RunProgram({"/usr/bin/regina", script}, &env);
    ASSERT_EQ(before.exitStatus, 0) << before.err;
    ASSERT_NE(before.out.find("APPLE\nFIG\nPEAR\n"), std::string::npos) << before.out;
    EXPECT_EQ(run.signal, 0) << zone;
    EXPECT_EQ(run.exitStatus, 0) << zone;
    std::string now = NowLine(run.out);
    EXPECT_TRUE(!now.empty() && NowLine(before.out) <= now && now <= NowLine(after.out))
        << "zone '" << zone << "': " << NowLine(before.out) << " / " << now << " / "
        << NowLine(after.out);
    EXPECT_EQ(WithoutNow(run.out), WithoutNow(before.out)) << zone;
    EXPECT_EQ(run.err, before.err) << zone;
  }
}

}  // namespace
