// A packaged executable cut short at every byte of its note: each cut
// ends with the code of the read that the cut falls into, never with a
// signal and never with a run.
//
// The note is appended at the end of the file, its header first: a cut
// inside the header leaves no note to find, and the walk starts at the end
// of the image, where fewer than 64 bytes are left (1006). Behind the
// header, the container is read in four pieces, each of which a cut can
// leave short: the 64-byte MZ header (1006), the 160 bytes of the LX header
// at e_lfanew (1007), the 52-byte payload header at payloadOffset (1013)
// and the stored body behind it (1011, with the count of body bytes left).
// The bytes that pad the note to 4 are not read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "launcher/launcher.h"
#include "tests/robustness_support.h"

namespace {

size_t BodyEnd(const PackedFile& packed) {
  return packed.BodyAt() + packed.header.storedLength;
}

// The code that a cut keeping the file's first `cut` bytes leaves, from the
// places the note and the container give: the first piece that the cut
// leaves short. 0 when nothing that is read is cut.
int32_t ExpectedCode(const PackedFile& packed, size_t cut) {
  if (cut < packed.containerStart)
    return FATAL_READ_OLD_HEADER;
  size_t kept = cut - packed.containerStart;
  if (kept < MZ_HEADER_SIZE)
    return FATAL_READ_OLD_HEADER;
  if (kept < packed.lfanew + LX_HEADER_SIZE)
    return FATAL_READ_NEW_HEADER;
  if (kept < packed.payloadOffset + PAYLOAD_HEADER_SIZE)
    return FATAL_READ_PAYLOAD_HEADER;
  if (cut < BodyEnd(packed))
    return FATAL_READ_CODE;
  return 0;
}

std::string ExpectedCountText(const PackedFile& packed, size_t cut) {
  size_t bodyLeft = cut - packed.BodyAt();
  return "Read " + std::to_string(bodyLeft) + "/" + std::to_string(packed.header.storedLength) +
         " bytes of rexx code";
}

class TruncationSweep : public testing::TestWithParam<StoredForm> {};

// Every cut, in-process: the file is cut shorter and shorter, from one
// byte short of whole down to the launcher as it was before the note.
TEST_P(TruncationSweep, EveryCutEndsWithTheCodeOfWhereItFalls) {
  PackedFile packed = PackSweepScript(GetParam());
  ASSERT_EQ(packed.containerStart, packed.noteAt + NOTE_DESC_OFFSET);
  ASSERT_LE(MZ_HEADER_SIZE, packed.lfanew + LX_HEADER_SIZE);
  ASSERT_LE(packed.lfanew + LX_HEADER_SIZE, packed.payloadOffset + PAYLOAD_HEADER_SIZE);
  ASSERT_LE(BodyEnd(packed), packed.bytes.size());
  std::string path = TempDir() + "/cut";
  WriteFile(path, packed.bytes, 0755);

  // The whole file loads: the sweep starts from a good one.
  Payload whole = ReadPayloadOf(path);
  ASSERT_EQ(whole.failure.code, 0) << PayloadFailureMessage(whole.failure, path.c_str());
  EXPECT_EQ(std::vector<uint8_t>(whole.script.get(), whole.script.get() + whole.scriptLength),
            packed.script);

  std::map<int32_t, size_t> seen;
  for (size_t cut = packed.bytes.size(); cut-- > packed.noteAt;) {
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    int32_t expected = ExpectedCode(packed, cut);
    Payload payload = ReadPayloadOf(path);
    std::string message = PayloadFailureMessage(payload.failure, path.c_str());
    ASSERT_EQ(payload.failure.code, expected) << "cut keeping " << cut << " bytes: " << message;
    if (expected == FATAL_READ_CODE) {
      ASSERT_NE(message.find(ExpectedCountText(packed, cut)), std::string::npos) << message;
    }
    ++seen[expected];
  }
  // Every piece was cut into, each at every one of its bytes; only the
  // padding behind the body is not read.
  EXPECT_EQ(seen[FATAL_READ_OLD_HEADER], NOTE_DESC_OFFSET + MZ_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_NEW_HEADER], packed.lfanew + LX_HEADER_SIZE - MZ_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_PAYLOAD_HEADER],
            packed.payloadOffset + PAYLOAD_HEADER_SIZE - packed.lfanew - LX_HEADER_SIZE);
  EXPECT_EQ(seen[FATAL_READ_CODE], packed.header.storedLength);
  EXPECT_EQ(seen[0], packed.bytes.size() - BodyEnd(packed));
}

// Real launcher processes on a sample of the cuts: both ends and the middle
// of every piece, and the whole file.
TEST_P(TruncationSweep, CutExecutablesEndWithTheirCodeAsProcesses) {
  PackedFile packed = PackSweepScript(GetParam());
  std::vector<size_t> cuts;
  size_t start = packed.containerStart;
  size_t edges[] = {packed.noteAt,
                    start,
                    start + MZ_HEADER_SIZE,
                    start + packed.lfanew + LX_HEADER_SIZE,
                    start + packed.payloadOffset + PAYLOAD_HEADER_SIZE,
                    BodyEnd(packed)};
  for (size_t piece = 0; piece + 1 < std::size(edges); ++piece) {
    cuts.push_back(edges[piece]);
    cuts.push_back((edges[piece] + edges[piece + 1]) / 2);
    cuts.push_back(edges[piece + 1] - 1);
  }
  cuts.push_back(packed.bytes.size());

  std::string dir = TempDir();
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> paths;
  for (size_t cut : cuts) {
    std::string path = dir + "/cut" + std::to_string(cut);
    WriteFile(path, std::span<const uint8_t>(packed.bytes.data(), cut), 0755);
    runs.push_back({path, "cut", std::to_string(cut)});
    paths.push_back(path);
  }
  std::vector<ChildEnd> ends = RunChildren(runs, 4);
  std::vector<ChildEnd> inspected = InspectEach(paths, 4);
  for (size_t i = 0; i < cuts.size(); ++i) {
    const ChildEnd& end = ends[i];
    int32_t expected = ExpectedCode(packed, cuts[i]);
    SCOPED_TRACE("cut keeping " + std::to_string(cuts[i]) + " bytes");
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(JudgeDamagedRun(end, "cut " + std::to_string(cuts[i])), "");
    EXPECT_EQ(JudgeInspectAgreement(end, inspected[i]), "");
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
