// Users and groups are looked up in /etc/passwd and /etc/group only. The
// launcher carries its own C library, so a name-service module of the
// machine's (Debian's default names libnss_systemd) cannot run in it; a user
// or group the files do not hold shows as regina shows one it cannot name.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace {

const uid_t UNKNOWN_UID = 54321;
const gid_t UNKNOWN_GID = 54322;

// Debian's default: the files, then systemd's module.
const char* const DEBIAN_NSSWITCH =
    "passwd:         files systemd\n"
    "group:          files systemd\n"
    "shadow:         files systemd\n"
    "gshadow:        files systemd\n"
    "hosts:          files dns\n";

struct LookupCase {
  const char* what;
  const char* script;
  bool asUnknownUser;  // run by UNKNOWN_UID:UNKNOWN_GID, else by root
  bool unknownOwner;   // the file handed to the script is owned by them
};

const LookupCase CASES[] = {
    {"USERID() of a user the files do not hold", "say '['userid()']'\nreturn 0\n", true, false},
    {"USERID() of root", "say '['userid()']'\nreturn 0\n", false, false},
    {"FSTAT of a file of an unknown owner and group",
     "parse arg f\nsay stream(f, 'C', 'FSTAT')\nreturn 0\n", false, true},
    {"FSTAT of a file of root", "parse arg f\nsay stream(f, 'C', 'FSTAT')\nreturn 0\n", false,
     false},
    {"FSTAT by an unknown user of a file of an unknown owner",
     "parse arg f\nsay stream(f, 'C', 'FSTAT')\nreturn 0\n", true, true},
};

// Runs argv in a private mount namespace where /etc/nsswitch.conf is
// nsswitch, as the unknown user when asked.
RunResult RunUnder(const std::string& nsswitch, bool asUnknownUser,
                   const std::vector<std::string>& argv) {
  std::vector<std::string> command = {"/usr/bin/unshare",
                                      "-m",
                                      "/bin/sh",
                                      "-c",
                                      "mount --bind \"$0\" /etc/nsswitch.conf && exec \"$@\"",
                                      nsswitch};
  if (asUnknownUser)
    command.insert(command.end(),
                   {"/usr/bin/setpriv", "--reuid=" + std::to_string(UNKNOWN_UID),
                    "--regid=" + std::to_string(UNKNOWN_GID), "--clear-groups", "--"});
  command.insert(command.end(), argv.begin(), argv.end());
  return RunProgram(command);
}

TEST(NameServices, LookupsGiveWhatReginaGivesUnderDebiansDefault) {
  std::string why = WhyNoMountNamespace();
  if (!why.empty())
    GTEST_SKIP() << why;
  ASSERT_EQ(getpwuid(UNKNOWN_UID), nullptr) << "uid " << UNKNOWN_UID << " has an entry here";
  ASSERT_EQ(getgrgid(UNKNOWN_GID), nullptr) << "gid " << UNKNOWN_GID << " has an entry here";

  std::string dir = TempDir();
  chmod(dir.c_str(), 0755);  // the unknown user runs what is in it
  std::string nsswitch = dir + "/nsswitch.conf";
  WriteFile(nsswitch, DEBIAN_NSSWITCH);
  std::string unknownFile = dir + "/unknown-owner", rootFile = dir + "/root-owner";
  WriteFile(unknownFile, "x");
  WriteFile(rootFile, "x");
  ASSERT_EQ(chown(unknownFile.c_str(), UNKNOWN_UID, UNKNOWN_GID), 0);

  int serial = 0;
  for (const LookupCase& c : CASES) {
    std::string script = dir + "/s" + std::to_string(++serial) + ".rex";
    WriteFile(script, c.script);
    std::string packed = WritePacked(dir + "/p" + std::to_string(serial), c.script);
    std::string file = c.unknownOwner ? unknownFile : rootFile;

    RunResult expected = RunUnder(nsswitch, c.asUnknownUser, {"/usr/bin/regina", script, file});
    RunResult run = RunUnder(nsswitch, c.asUnknownUser, {packed, file});
    ASSERT_EQ(expected.exitStatus, 0) << c.what << ": regina: " << expected.err;
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, expected.out) << c.what;
    EXPECT_EQ(run.err, expected.err) << c.what;
  }
}

}  // namespace
