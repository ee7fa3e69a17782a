// The bytes of the fatal messages, and the exit status whatever becomes of
// standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "tests/support/support.h"

namespace {

// Checks a fatal error by two routes. Table rows hold a closure that raises the error, and
// CaptureEnd runs it and hands back the status and the error text for an exact comparison. Where
// the state of descriptor 2 matters, the real launcher is spawned instead and its wait status
// decoded, so there the code is seen only after the cut to 8 bits.
struct MessageCase {
  const char* name;
  std::function<void()> raise;
  int32_t code;
  std::string bytes;
};

TEST(FatalError, WritesPrefixMessageAndTailExactly) {
  // The offsets show that four hex digits are a minimum width, not a limit: 171 gives 0x00AB,
  // 65536 gives 0x10000. In the counted result the 2 limits how much of "42 tail" is printed, so
  // only 42 appears.
  const MessageCase cases[] = {
      {"fixed text", [] { FatalError(1015, MSG_CORRUPT); }, 1015,
       "KELDORAN(1015): Runtime Corruption Detected\a\n"},
      {"path in quotes", [] { FatalError(1005, MSG_OPEN, "/opt/tools/tool"); }, 1005,
       "KELDORAN(1005): Can't open \"/opt/tools/tool\"\a\n"},
      {"offset 128", [] { FatalError(1004, MSG_SEEK_NEW_HEADER, 128ul, "/x"); }, 1004,
       "KELDORAN(1004): Can't seek to NEW EXE header (offset 0x0080 in /x)\a\n"},
      {"offset 171, upper case", [] { FatalError(1004, MSG_SEEK_CODE, 171ul, "/x"); }, 1004,
       "KELDORAN(1004): Can't seek to start of rexx code (offset 0x00AB in /x)\a\n"},
      {"offset past four digits", [] { FatalError(1004, MSG_SEEK_CODE, 65536ul, "/x"); }, 1004,
       "KELDORAN(1004): Can't seek to start of rexx code (offset 0x10000 in /x)\a\n"},
      {"offset 0x80000000", [] { FatalError(1004, MSG_SEEK_CODE, 0x80000000ul, "/x"); }, 1004,
       "KELDORAN(1004): Can't seek to start of rexx code (offset 0x80000000 in /x)\a\n"},
      // The only format with its own line end: BEL and line feed follow alone.
      {"short read, two lines",
       [] { FatalError(1011, MSG_READ_CODE, 100ul, 200ul, 0x400ul, "/x"); }, 1011,
       "KELDORAN(1011): Read 100/200 bytes of rexx code at 0x0400 (/x)\n\a\n"},
      {"counts above 2^31 stay unsigned",
       [] { FatalError(1011, MSG_READ_CODE, 7ul, 0xFFFFFFFFul, 0x104ul, "/x"); }, 1011,
       "KELDORAN(1011): Read 7/4294967295 bytes of rexx code at 0x0104 (/x)\n\a\n"},
      {"return code", [] { FatalError(1001, MSG_INFO_BLOCKS, 87ul); }, 1001,
       "KELDORAN(1001): DosGetInfoBlocks() failed, Rc=87\a\n"},
      {"version", [] { FatalError(1002, MSG_VERSION, "/x", 1, 2); }, 1002,
       "KELDORAN(1002): Rexx EXE (/x) needs recompile (EXEver=1, DLLver=2)\a\n"},
      {"allocation", [] { FatalError(1003, MSG_ALLOCATE, 0ul, "/x"); }, 1003,
       "KELDORAN(1003): Allocate(0) for rexx code failed (/x)\a\n"},
      {"negative zlib code", [] { FatalError(1016, MSG_DECOMPRESS, -5); }, 1016,
       "KELDORAN(1016): Decompress of rexx code failed (CompressRc=-5)\a\n"},
      {"counted result", [] { FatalError(1000, MSG_INVALID_RC, 2, "42 tail"); }, 1000,
       "KELDORAN(1000): Invalid Rexx Rc=\"42\"\a\n"},
  };
  for (const MessageCase& c : cases) {
    Ending ending = CaptureEnd(c.raise);
    EXPECT_TRUE(ending.ended) << c.name;
    // The full code is compared here, 1015 and not the 247 that a parent would get from a wait
    // status.
    EXPECT_EQ(ending.status, c.code) << c.name;
    EXPECT_EQ(ending.errorOutput, c.bytes) << c.name;
  }
}

TEST(FatalError, WritesAnArgumentLongerThanAnyBufferWhole) {
  // 70005 bytes in all, more than the 64 KiB that a Linux pipe holds by default.
  std::string path = "/" + std::string(70000, 'p') + "/end";
  Ending ending = CaptureEnd([&] { FatalError(1005, MSG_OPEN, path.c_str()); });
  EXPECT_EQ(ending.errorOutput, "KELDORAN(1005): Can't open \"" + path + "\"\a\n");
}

// The launcher without a payload ends with 1010: run it with standard error
// in the given state and see its status.
int UnpackedLauncherStatus(int errorFd, bool closeError) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions take effect in the child alone, so the test's own standard error stays as it is.
  // With closeError set, errorFd is not used. The copy made by dup2 does not inherit
  // close-on-exec, so descriptor 2 stays open in the launcher.
  if (closeError)
    posix_spawn_file_actions_addclose(&actions, 2);
  else
    posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  std::string launcher = LauncherPath();
  char* argv[] = {launcher.data(), nullptr};
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // -1 lies outside the range of exit statuses, so a launcher killed by a signal also fails the
  // caller's comparison.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FatalError, EndsWithTheCodeWhateverStandardErrorIs) {
  // 1010 is 0x3F2, and its low 8 bits give 242.
  EXPECT_EQ(UnpackedLauncherStatus(-1, true), Status8(1010)) << "closed";

  // Opening /dev/full succeeds, but each write to it fails with ENOSPC.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(UnpackedLauncherStatus(full, false), Status8(1010)) << "/dev/full";
  close(full);

  // A pipe whose reader has gone: the write meets EPIPE, not a fatal SIGPIPE.
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Closed before the launcher starts, so that its first write already finds no reader.
  close(fds[0]);
  EXPECT_EQ(UnpackedLauncherStatus(fds[1], false), Status8(1010)) << "broken pipe";
  close(fds[1]);
}

TEST(FatalError, LeavesTheHandlingOfSigpipeAsItFoundIt) {
  struct sigaction before {};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGPIPE, nullptr, &before);
  CaptureEnd([] { FatalError(1015, MSG_CORRUPT); });
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
