// keldoran-bench-decode PACKED [benchmark flags]
//
// The decoding of a large payload, step by step, against memcpy of the same
// buffer in the same run. PACKED is a packaged executable whose body is
// scrambled; its script is the data of every benchmark:
//   Memcpy             copy of the script's bytes (the yardstick)
//   Descramble         DescramblePayload over as many bytes
//   DescramblePortable the same without vector instructions
//   Checksum           PayloadChecksum over the script
//   ChecksumPortable   the same without vector instructions
//   Uncompress         zlib uncompress of the stored body
//   ReadAndUncompress  fopen, fread of the body, uncompress: the least any
//                      reader of this file must do
//   LoadPayloadWhole   the launcher's whole read: open, walk, read,
//                      descramble, inflate and verify
// Each figure is the median of interleaved repetitions; the closing table
// prints the ratios beside their goals.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "payload/payload.h"

namespace {

struct Inputs {
  std::string path;
  PayloadHeader header;
  std::vector<uint8_t> script;  // decoded
  std::vector<uint8_t> body;    // stored, scrambled
  uint64_t bodyOffset = 0;      // where the reader found the body
};

Inputs inputs;

bool Prepare(const char* path) {
  inputs.path = path;
  FILE* packed = fopen(path, "rb");
  if (packed == nullptr) {
    perror(path);
    return false;
  }
  Payload payload = ReadPayload(packed);
  fclose(packed);
  if (payload.failure.code != 0) {
    fprintf(stderr, "%s: %s\n", path, PayloadFailureMessage(payload.failure, path).c_str());
    return false;
  }
  inputs.header = payload.header;
  inputs.script.assign(payload.script.get(), payload.script.get() + payload.scriptLength);
  if (inputs.header.keyWord == KEY_MASK) {
    fprintf(stderr, "%s: the body is stored plain; the benchmark needs a scrambled one\n", path);
    return false;
  }

  // The body no longer ends the file: a note is padded to four bytes.
  inputs.bodyOffset = payload.containerStart + payload.payloadOffset + PAYLOAD_HEADER_SIZE;
  FILE* file = fopen(path, "rb");
  if (file == nullptr)
    return false;
  inputs.body.resize(inputs.header.storedLength);
  bool ok = fseeko(file, static_cast<off_t>(inputs.bodyOffset), SEEK_SET) == 0 &&
            fread(inputs.body.data(), 1, inputs.body.size(), file) == inputs.body.size();
  fclose(file);
  return ok;
}

void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> target(inputs.script.size(), 1);
  for (auto _ : state) {
    memcpy(target.data(), inputs.script.data(), inputs.script.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, inputs.script.size());
}

template <void (*DESCRAMBLE)(uint32_t, uint8_t*, uint32_t)>
void DescrambleWith(benchmark::State& state) {
  std::vector<uint8_t> bytes = inputs.script;
  for (auto _ : state) {
    DESCRAMBLE(0x1234ABCD, bytes.data(), static_cast<uint32_t>(bytes.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes.size());
}

template <uint16_t (*CHECKSUM)(const uint8_t*, uint32_t)>
void ChecksumWith(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t sum = CHECKSUM(inputs.script.data(), static_cast<uint32_t>(inputs.script.size()));
    benchmark::DoNotOptimize(sum);
  }
  SetBytes(state, inputs.script.size());
}

void Uncompress(benchmark::State& state) {
  std::vector<uint8_t> stream = inputs.body;
  DescramblePayload(inputs.header.keyWord ^ KEY_MASK, stream.data(),
                    static_cast<uint32_t>(stream.size()));
  std::vector<uint8_t> target(inputs.script.size() + INFLATE_SLACK);
  for (auto _ : state) {
    uLongf length = target.size();
    if (uncompress(target.data(), &length, stream.data(), stream.size()) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(target.data());
  }
  SetBytes(state, inputs.script.size());
}

void ReadAndUncompress(benchmark::State& state) {
  std::vector<uint8_t> stream = inputs.body;
  DescramblePayload(inputs.header.keyWord ^ KEY_MASK, stream.data(),
                    static_cast<uint32_t>(stream.size()));
  // The plain stream lies in a file of its own at the body's offset, so the
  // read is the same read of the same size at the same place.
  std::string plainPath = inputs.path + ".stream";
  FILE* out = fopen(plainPath.c_str(), "wb");
  std::vector<uint8_t> pad(inputs.bodyOffset);
  bool written = out != nullptr && fwrite(pad.data(), 1, pad.size(), out) == pad.size() &&
                 fwrite(stream.data(), 1, stream.size(), out) == stream.size();
  if (out != nullptr)
    fclose(out);
  if (!written) {
    state.SkipWithError("cannot write the stream file");
    return;
  }
  for (auto _ : state) {
    FILE* file = fopen(plainPath.c_str(), "rb");
    uint8_t* body = static_cast<uint8_t*>(malloc(inputs.header.storedLength));
    fseeko(file, static_cast<off_t>(inputs.bodyOffset), SEEK_SET);
    size_t got = fread(body, 1, inputs.header.storedLength, file);
    fclose(file);
    uLongf length = inputs.header.unpackedLength + INFLATE_SLACK;
    uint8_t* script = static_cast<uint8_t*>(malloc(length));
    if (got != inputs.header.storedLength ||
        uncompress(script, &length, body, inputs.header.storedLength) != Z_OK)
      state.SkipWithError("read or uncompress failed");
    free(body);
    benchmark::DoNotOptimize(script);
    free(script);
  }
  remove(plainPath.c_str());
  SetBytes(state, inputs.script.size());
}

void LoadPayloadWhole(benchmark::State& state) {
  for (auto _ : state) {
    FILE* file = fopen(inputs.path.c_str(), "rb");
    Payload payload = ReadPayload(file);
    fclose(file);
    if (payload.failure.code != 0)
      state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(payload.script.get());
  }
  SetBytes(state, inputs.script.size());
}

// Keeps the median of each benchmark while the console prints as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medianTime;  // per iteration, in ms
  std::map<std::string, double> bytesPerSecond;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          !run.error_occurred) {
        medianTime[run.run_name.function_name] = run.GetAdjustedRealTime();
        auto counter = run.counters.find("bytes_per_second");
        if (counter != run.counters.end())
          bytesPerSecond[run.run_name.function_name] = counter->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintRatios(const RatioReporter& reporter) {
  auto time = [&](const char* name) {
    auto it = reporter.medianTime.find(name);
    return it == reporter.medianTime.end() ? 0.0 : it->second;
  };
  double copy = time("Memcpy");
  printf("\nDecoding a %zu-byte script (stored body %u bytes); medians:\n", inputs.script.size(),
         inputs.header.storedLength);
  printf("  %-18s %10s %12s %14s  %s\n", "step", "ms", "MB/s", "vs memcpy", "goal");
  struct Row {
    const char* name;
    double goal;  // speed relative to memcpy, 0 for none
  };
  // The portable forms show what the vector instructions are worth.
  const Row rows[] = {{"Memcpy", 0},
                      {"Descramble", 0.25},
                      {"DescramblePortable", 0},
                      {"Checksum", 0.5},
                      {"ChecksumPortable", 0},
                      {"Uncompress", 0},
                      {"ReadAndUncompress", 0},
                      {"LoadPayloadWhole", 0}};
  for (const Row& row : rows) {
    double t = time(row.name);
    double speed = t > 0 ? copy / t : 0;
    auto bytes = reporter.bytesPerSecond.find(row.name);
    double mbs = bytes == reporter.bytesPerSecond.end() ? 0 : bytes->second / 1e6;
    printf("  %-18s %10.3f %12.0f %13.3fx", row.name, t, mbs, speed);
    if (row.goal > 0)
      printf("  >= %.2fx: %s", row.goal, speed >= row.goal ? "met" : "MISSED");
    printf("\n");
  }
  double whole = time("LoadPayloadWhole"), least = time("ReadAndUncompress");
  double ratio = least > 0 ? whole / least : 0;
  printf("  LoadPayloadWhole / (read + uncompress) = %.3f  goal <= 1.15: %s\n", ratio,
         ratio > 0 && ratio <= 1.15 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Defaults that keep the figures steady on a shared machine; flags given
  // on the command line come later and win.
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (count != 2) {
    fprintf(stderr, "usage: %s PACKED [benchmark flags]\n", argv[0]);
    return 2;
  }
  if (!Prepare(args[1]))
    return 1;

  struct Step {
    const char* name;
    void (*function)(benchmark::State&);
  };
  const Step steps[] = {{"Memcpy", Memcpy},
                        {"Descramble", DescrambleWith<DescramblePayload>},
                        {"DescramblePortable", DescrambleWith<DescramblePayloadPortable>},
                        {"Checksum", ChecksumWith<PayloadChecksum>},
                        {"ChecksumPortable", ChecksumWith<PayloadChecksumPortable>},
                        {"Uncompress", Uncompress},
                        {"ReadAndUncompress", ReadAndUncompress},
                        {"LoadPayloadWhole", LoadPayloadWhole}};
  for (const Step& step : steps)
    benchmark::RegisterBenchmark(step.name, step.function)->Unit(benchmark::kMillisecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatios(reporter);
  return 0;
}
