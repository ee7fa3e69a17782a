// Many runs at once: 200 copies of one packaged executable started
// together, each with its own argument, each ending with its own result;
// and a packaged executable replaced by `keldoran pack` while copies of it
// run or start, which disturbs none of them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/robustness_support.h"

namespace {

TEST(ConcurrentRuns, TwoHundredCopiesAtOnceEachEndWithTheirOwnResult) {
  const int COPIES = 200;
  std::string dir = TempDir();
  std::string program = WritePacked(dir + "/numbered",
                                    "parse arg n rest\n"
                                    "say 'copy' n 'of' rest\n"
                                    "return n\n");
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < COPIES; ++i)
    runs.push_back({program, std::to_string(i), "200"});
  std::vector<ChildEnd> ends = RunChildren(runs, 0);  // all started before any is waited for
  for (int i = 0; i < COPIES; ++i) {
    EXPECT_EQ(ends[i].signal, 0) << i;
    EXPECT_EQ(ends[i].exitStatus, i) << ends[i].err;
    EXPECT_EQ(ends[i].out, "copy " + std::to_string(i) + " of 200\n");
    EXPECT_EQ(ends[i].err, "");
  }
}

// The copies below wait for a file before they finish, for two minutes at
// most (2400 naps of 0.05 s), so that none outlives a test that stopped
// early.

bool WaitForOutput(const std::string& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<uint8_t> bytes = ReadFile(path);
    if (std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

RunResult Pack(const std::string& script, const std::string& output) {
  return RunProgram({PackerPath(), "pack", script, "-o", output});
}

// Copies that have started keep running their script to the end while a
// new pack takes the file's name; the next start runs the new script.
TEST(ConcurrentRuns, ReplacingTheFileDisturbsNoRunningCopy) {
  const int COPIES = 20;
  std::string dir = TempDir();
  std::string go = dir + "/go";
  WriteFile(dir + "/a.rex",
            "parse arg go\n"
            "say 'A started'\n"
            "do 2400 while stream(go, 'c', 'query exists') = ''\n"
            "  call sleep 0.05\n"
            "end\n"
            "say 'A done'\n"
            "return 11\n");
  WriteFile(dir + "/b.rex", "say 'B'\nreturn 22\n");
  std::string program = dir + "/program";
  RunResult packed = Pack(dir + "/a.rex", program);
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;

  std::vector<StartedChild> copies;
  for (int i = 0; i < COPIES; ++i)
    copies.push_back(StartChild({program, go}, dir));
  for (const StartedChild& copy : copies)
    ASSERT_TRUE(WaitForOutput(copy.outPath, "A started\n"));

  packed = Pack(dir + "/b.rex", program);
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;
  WriteFile(go, "go");
  for (const StartedChild& copy : copies) {
    ChildEnd end = FinishChild(copy);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitStatus, 11) << end.err;
    EXPECT_EQ(end.out, "A started\nA done\n");
    EXPECT_EQ(end.err, "");
  }
  RunResult next = RunProgram({program});
  EXPECT_EQ(next.exitStatus, 22);
  EXPECT_EQ(next.out, "B\n");
}

// Copies started while packs replace the file over and over: each runs,
// whole, the script of the very file it was started from, although a pack
// may rename a new file over it between the start and the reading of the
// payload. Which file a copy was started from is read back through
// /proc/PID/exe while it waits to finish.
TEST(ConcurrentRuns, CopiesStartedDuringReplacementsRunTheFileTheyStartedFrom) {
  std::string dir = TempDir();
  std::string go = dir + "/go";
  for (const char* name : {"a", "b"}) {
    WriteFile(dir + "/" + name + ".rex",
              std::string("parse arg n go\n"
                          "do 2400 while stream(go, 'c', 'query exists') = ''\n"
                          "  call sleep 0.05\n"
                          "end\n"
                          "say '") +
                  name + "' n\nreturn " + (name[0] == 'a' ? "11" : "22") + "\n");
    RunResult packed = Pack(dir + "/" + name + ".rex", dir + "/" + name);
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;
  }
  // keldoran packs the same script to the same bytes: these are what the
  // program file holds after each pack.
  const std::vector<uint8_t> fileA = ReadFile(dir + "/a"), fileB = ReadFile(dir + "/b");
  ASSERT_NE(fileA, fileB);
  std::string program = dir + "/program";
  ASSERT_EQ(Pack(dir + "/a.rex", program).exitStatus, 0);

  std::atomic<bool> packing{true};
  std::thread packer([&] {
    for (int round = 1; round <= 8; ++round)
      Pack(dir + (round % 2 ? "/b.rex" : "/a.rex"), program);
    packing = false;
  });
  struct Copy {
    StartedChild child;
    bool fromA;
  };
  std::vector<Copy> copies;
  while (packing && copies.size() < 80) {
    StartedChild child = StartChild({program, std::to_string(copies.size()), go}, dir);
    std::vector<uint8_t> started = ReadFile("/proc/" + std::to_string(child.pid) + "/exe");
    if (started != fileA && started != fileB)
      ADD_FAILURE() << "copy " << copies.size() << " was started from neither file";
    copies.push_back({child, started == fileA});
  }
  packer.join();
  WriteFile(go, "go");

  int fromA = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    ChildEnd end = FinishChild(copies[i].child);
    SCOPED_TRACE("copy " + std::to_string(i));
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitStatus, copies[i].fromA ? 11 : 22) << end.err;
    EXPECT_EQ(end.out, std::string(copies[i].fromA ? "a " : "b ") + std::to_string(i) + "\n");
    EXPECT_EQ(end.err, "");
    fromA += copies[i].fromA;
  }
  // The copies straddled replacements: some were started from each file.
  EXPECT_GT(fromA, 0);
  EXPECT_LT(fromA, static_cast<int>(copies.size()));
}

}  // namespace
