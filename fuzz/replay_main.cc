// keldoran-fuzz-replay FILE_OR_FOLDER...
//
// Feeds every file named, and every file in every folder named, to the fuzz
// target once: the seed corpus and the inputs that once failed, replayed in
// an ordinary (sanitizer) build without libFuzzer. A broken property aborts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    fprintf(stdout, "cannot read %s\n", file.c_str());
    return 0;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path named(argv[i]);
    if (std::filesystem::is_directory(named)) {
      for (const auto& entry : std::filesystem::directory_iterator(named))
        if (entry.is_regular_file())
          replayed += Replay(entry.path());
    } else {
      replayed += Replay(named);
    }
  }
  fprintf(stdout, "replayed %d inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
