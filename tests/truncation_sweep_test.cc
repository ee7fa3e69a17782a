// A packaged executable cut short at every byte of its container: each cut
// ends with the code of the read that the cut falls into, never with a
// signal and never with a run.
//
// The container is read in four pieces, each of which a cut can leave
// short: the 64-byte MZ header (1006), the 160 bytes of the LX header at
// e_lfanew (1007), the 52-byte payload header at payloadOffset (1013) and
// the stored body behind it (1011, with the count of body bytes left).

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "launcher/launcher.h"
#include "tests/robustness_support.h"

namespace {

// The code a cut leaves, from the places the container itself gives: the
// first piece that the cut leaves short. 0 when nothing is cut.
int32_t ExpectedCode(const PackedFile& packed, size_t kept) {
  if (kept < MZ_HEADER_SIZE)
    return FATAL_READ_OLD_HEADER;
  if (kept < packed.lfanew + LX_HEADER_SIZE)
    return FATAL_READ_NEW_HEADER;
  if (kept < packed.payloadOffset + PAYLOAD_HEADER_SIZE)
    return FATAL_READ_PAYLOAD_HEADER;
  if (kept < packed.payloadOffset + PAYLOAD_HEADER_SIZE + packed.header.storedLength)
    return FATAL_READ_CODE;
  return 0;
}

std::string ExpectedCountText(const PackedFile& packed, size_t kept) {
  size_t bodyLeft = kept - packed.payloadOffset - PAYLOAD_HEADER_SIZE;
  return "Read " + std::to_string(bodyLeft) + "/" + std::to_string(packed.header.storedLength) +
         " bytes of rexx code";
}

size_t ContainerLength(const PackedFile& packed) {
  return packed.bytes.size() - packed.containerStart;
}

class TruncationSweep : public testing::TestWithParam<StoredForm> {};

// Every cut, in-process: the file is cut shorter and shorter, from one
// byte short of whole down to the bare ELF image.
TEST_P(TruncationSweep, EveryCutEndsWithTheCodeOfWhereItFalls) {
  PackedFile packed = PackSweepScript(GetParam());
  ASSERT_LE(MZ_HEADER_SIZE, packed.lfanew + LX_HEADER_SIZE);
  ASSERT_LE(packed.lfanew + LX_HEADER_SIZE, packed.payloadOffset + PAYLOAD_HEADER_SIZE);
  std::string path = TempDir() + "/cut";
  WriteFile(path, packed.bytes, 0755);

  // The whole file loads: the sweep starts from a good one.
  Payload whole = ReadPayloadOf(path);
  ASSERT_EQ(whole.failure.code, 0) << PayloadFailureMessage(whole.failure, path.c_str());
  EXPECT_EQ(std::vector<uint8_t>(whole.script.get(), whole.script.get() + whole.scriptLength),
            packed.script);

  std::map<int32_t, size_t> seen;
  for (size_t kept = ContainerLength(packed); kept-- > 0;) {
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(packed.containerStart + kept)), 0);
    int32_t expected = ExpectedCode(packed, kept);
    Payload payload = ReadPayloadOf(path);
    std::string message = PayloadFailureMessage(payload.failure, path.c_str());
    ASSERT_NE(payload.failure.code, 0) << "cut keeping " << kept << " bytes ran the script";
    ASSERT_EQ(payload.failure.code, expected) << "cut keeping " << kept << " bytes: " << message;
    if (expected == FATAL_READ_CODE) {
      ASSERT_NE(message.find(ExpectedCountText(packed, kept)), std::string::npos) << message;
    }
    ++seen[expected];
  }
  // Every piece was cut into, each at every one of its bytes.
  EXPECT_EQ(seen[FATAL_READ_OLD_HEADER], MZ_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_NEW_HEADER], packed.lfanew + LX_HEADER_SIZE - MZ_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_PAYLOAD_HEADER],
            packed.payloadOffset + PAYLOAD_HEADER_SIZE - packed.lfanew - LX_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_CODE], packed.header.storedLength);
}

// Real launcher processes on a sample of the cuts: both ends and the middle
// of every piece, and the whole file.
TEST_P(TruncationSweep, CutExecutablesEndWithTheirCodeAsProcesses) {
  PackedFile packed = PackSweepScript(GetParam());
  std::vector<size_t> cuts;
  size_t edges[] = {0, MZ_HEADER_SIZE, packed.lfanew + LX_HEADER_SIZE,
                    packed.payloadOffset + PAYLOAD_HEADER_SIZE, ContainerLength(packed)};
  for (size_t piece = 0; piece + 1 < std::size(edges); ++piece) {
    cuts.push_back(edges[piece]);
    cuts.push_back((edges[piece] + edges[piece + 1]) / 2);
    cuts.push_back(edges[piece + 1] - 1);
  }
  cuts.push_back(ContainerLength(packed));

  std::string dir = TempDir();
  std::vector<std::vector<std::string>> runs;
  for (size_t kept : cuts) {
    std::string path = dir + "/cut" + std::to_string(kept);
    WriteFile(path, std::span<const uint8_t>(packed.bytes.data(), packed.containerStart + kept),
              0755);
    runs.push_back({path, "cut", std::to_string(kept)});
  }
  std::vector<ChildEnd> ends = RunChildren(runs, 4);
  for (size_t i = 0; i < cuts.size(); ++i) {
    const ChildEnd& end = ends[i];
    int32_t expected = ExpectedCode(packed, cuts[i]);
    SCOPED_TRACE("cut keeping " + std::to_string(cuts[i]) + " bytes");
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(JudgeDamagedRun(end, "cut " + std::to_string(cuts[i])), "");
    if (expected == 0) {
      EXPECT_EQ(end.exitStatus, SWEEP_RESULT);
    } else {
      EXPECT_EQ(end.exitStatus, Status8(expected)) << end.err;
      EXPECT_EQ(end.err.rfind("KELDORAN(" + std::to_string(expected) + "): ", 0), 0u) << end.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, TruncationSweep, testing::ValuesIn(STORED_FORMS), StoredFormId);

}  // namespace
