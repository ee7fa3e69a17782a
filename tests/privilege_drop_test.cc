// A packed file never runs its script with privileges that its caller did not
// have: set-user-ID, set-group-ID and file capabilities are given up before
// the payload is read, as the kernel ignores them on scripts.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstddef>
#include <map>
#include <sstream>

#include "launcher/launcher.h"
#include "tests/support/support.h"

namespace {

// What the process that runs it holds, read from its own /proc status, and
// the effective uid that a command started from it gets.
const std::string SHOW_ROUTINE = R"(
Show: procedure
  parse arg who
  f = '/proc/self/status'
  do forever
    line = translate(linein(f), ' ', '09'x)
    if line = '' then leave
    if wordpos(word(line, 1), 'Uid: Gid: Groups: CapInh: CapPrm: CapEff:') > 0 then
      say who space(line)
  end
  call stream f, 'c', 'close'
  address system 'id -u' with output stem id.
  say who 'id-u:' id.1
  return
)";

// The packed script shows what it holds, then calls an external routine that
// only REGINA_MACROS leads to, which shows the same from its side.
const std::string TOOL_SCRIPT = "call Show 'tool'\ncall 'outside'\nreturn 0\n" + SHOW_ROUTINE;
const std::string OUTSIDE_SCRIPT = "call Show 'outside'\nreturn\n" + SHOW_ROUTINE;

// "who field: values" lines as a map from "who field:" to the values.
std::map<std::string, std::string> Fields(const std::string& out) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string values = line.substr(colon + 1);
    if (!values.empty() && values[0] == ' ')
      values.erase(0, 1);
    fields[line.substr(0, colon + 1)] = values;
  }
  return fields;
}

// One field of the test process's own status, blanks for tabs.
std::string OwnStatus(const std::string& field) {
  std::vector<uint8_t> bytes = ReadFile("/proc/self/status");
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(field + ":\t", 0) == 0)
      return line.substr(field.size() + 2);
  return "";
}

// A folder that every user can reach, holding the packed tool and the
// external routine's folder.
struct Fixture {
  std::string dir, tool, macros;
};

// flags: the header's, PAYLOAD_FLAG_AS_FILE for the script handed to Regina
// as a file.
Fixture MakeTool(uid_t owner, gid_t group, mode_t mode, const std::string& script = TOOL_SCRIPT,
                 uint32_t flags = 0) {
  Fixture f;
  f.dir = TempDir();
  EXPECT_EQ(chmod(f.dir.c_str(), 0755), 0);
  f.macros = f.dir + "/macros";
  EXPECT_EQ(mkdir(f.macros.c_str(), 0755), 0);
  WriteFile(f.macros + "/outside.rex", OUTSIDE_SCRIPT, 0644);
  f.tool = WritePacked(f.dir + "/tool", script, CODE_FORM_SOURCE, 0x1234ABCD, false, flags);
  // chown clears the mode's set-ID bits, so it comes first.
  EXPECT_EQ(chown(f.tool.c_str(), owner, group), 0);
  EXPECT_EQ(chmod(f.tool.c_str(), mode), 0);
  return f;
}

RunResult RunAs(const Fixture& f, uid_t uid, gid_t gid) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "REGINA_MACROS=" + f.macros};
  return RunProgram({"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                     "--regid=" + std::to_string(gid), "--groups=100", "--", f.tool},
                    &env);
}

constexpr uid_t NOBODY = 65534;
constexpr uid_t OTHER = 1234;  // owns files; nobody runs as it
const std::string NO_CAPS = "0000000000000000";

struct Case {
  const char* what;
  uid_t owner;
  gid_t group;
  mode_t mode;
  uid_t caller;     // uid and gid alike
  bool callerCaps;  // the caller is root and keeps its capabilities
};

TEST(PrivilegeDrop, TheScriptRunsWithTheCallersIdsAndCapabilities) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make set-user-ID files and run them as another user";
  const std::string rootCaps = OwnStatus("CapEff");
  ASSERT_NE(rootCaps, NO_CAPS);

  const Case cases[] = {
      {"set-user-ID root, run by nobody", 0, 0, 04755, NOBODY, false},
      {"set-group-ID root, run by nobody", 0, 0, 02755, NOBODY, false},
      {"both bits, run by nobody", 0, 0, 06755, NOBODY, false},
      {"set-user-ID another user, run by nobody", OTHER, OTHER, 06755, NOBODY, false},
      {"no bits, run by nobody: as before", 0, 0, 0755, NOBODY, false},
      {"no bits, run by root: as before", 0, 0, 0755, 0, true},
      {"set-user-ID root, run by root: nothing gained", 0, 0, 04755, 0, true},
      // The gid goes back to root's; root's capabilities came with its uid.
      {"set-group-ID another group, run by root", 0, OTHER, 02755, 0, true},
      {"set-user-ID another user, run by root", OTHER, OTHER, 06755, 0, true},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {0u, PAYLOAD_FLAG_AS_FILE}) {
      SCOPED_TRACE(std::string(c.what) + (flags != 0 ? ", as a file" : ", in storage"));
      Fixture f = MakeTool(c.owner, c.group, c.mode, TOOL_SCRIPT, flags);
      RunResult run = RunAs(f, c.caller, c.caller);
      ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
      EXPECT_EQ(run.err, "");
      std::map<std::string, std::string> fields = Fields(run.out);
      std::string ids = std::to_string(c.caller);
      std::string all = ids + " " + ids + " " + ids + " " + ids;
      std::string caps = c.callerCaps ? rootCaps : NO_CAPS;
      for (std::string who : {"tool ", "outside "}) {
        EXPECT_EQ(fields[who + "Uid:"], all) << who << run.out;
        EXPECT_EQ(fields[who + "Gid:"], all) << who << run.out;
        EXPECT_EQ(fields[who + "Groups:"], "100") << who << run.out;  // as the caller had them
        EXPECT_EQ(fields[who + "CapPrm:"], caps) << who << run.out;
        EXPECT_EQ(fields[who + "CapEff:"], caps) << who << run.out;
        EXPECT_EQ(fields[who + "id-u:"], ids) << who << run.out;
      }
    }
  }
}

TEST(PrivilegeDrop, FileCapabilitiesAreGivenUp) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give a file capabilities and run it as another user";
  Fixture f = MakeTool(0, 0, 0755);
  // What setcap cap_dac_read_search+ep writes.
  vfs_cap_data caps{};
  caps.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  caps.data[0].permitted = 1u << CAP_DAC_READ_SEARCH;
  if (setxattr(f.tool.c_str(), "security.capability", &caps, XATTR_CAPS_SZ_2, 0) != 0)
    GTEST_SKIP() << "the file system keeps no capabilities: " << strerror(errno);

  RunResult run = RunAs(f, NOBODY, NOBODY);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  std::map<std::string, std::string> fields = Fields(run.out);
  for (std::string who : {"tool ", "outside "}) {
    EXPECT_EQ(fields[who + "Uid:"], "65534 65534 65534 65534") << who << run.out;
    EXPECT_EQ(fields[who + "CapInh:"], NO_CAPS) << who << run.out;
    EXPECT_EQ(fields[who + "CapPrm:"], NO_CAPS) << who << run.out;
    EXPECT_EQ(fields[who + "CapEff:"], NO_CAPS) << who << run.out;
  }
}

// A filter that makes setresgid fail with EPERM, as a sandbox might.
void RefuseSetresgid() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setresgid, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{sizeof program / sizeof program[0], program};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
    _exit(120);
}

TEST(PrivilegeDrop, WhenTheDropFailsTheScriptDoesNotRun) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a set-user-ID file as another user under a filter";
  for (uint32_t flags : {0u, PAYLOAD_FLAG_AS_FILE}) {
    SCOPED_TRACE(flags != 0 ? "as a file" : "in storage");
    Fixture f = MakeTool(0, 0, 06755, "say 'the script ran'\nreturn 0\n", flags);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      // As root, a filter needs no "no new privileges", which would disarm the
      // set-ID bits. The ids are set through calls that the filter lets pass.
      RefuseSetresgid();
      if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setgid, NOBODY) != 0 ||
          syscall(SYS_setuid, NOBODY) != 0)
        _exit(121);
      char* argv[] = {f.tool.data(), nullptr};
      char* envp[] = {nullptr};
      execve(argv[0], argv, envp);
      _exit(122);
    }
    close(out[1]);
    std::string output;
    char chunk[4096];
    ssize_t got;
    while ((got = read(out[0], chunk, sizeof chunk)) > 0)
      output.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), Status8(EXIT_REXX_FAILED)) << output;
    EXPECT_EQ(output, "");
  }
}

}  // namespace
