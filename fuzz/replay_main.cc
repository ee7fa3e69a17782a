// keldoran-fuzz-replay [--loaded-at-least N] FILE_OR_FOLDER...
//
// Feeds every file named, and every file in every folder named, to the fuzz
// target once: the seed corpus and the inputs that once failed, replayed in
// an ordinary (sanitizer) build without libFuzzer. A broken property aborts;
// fewer than N inputs that load as a script (the good seeds) fail the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern int loadedScripts;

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
  int replayed = 0, loadedAtLeast = 1;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--loaded-at-least") == 0) {
    loadedAtLeast = atoi(argv[2]);
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    std::filesystem::path named(argv[i]);
    if (!std::filesystem::exists(named)) {
      // fuzz/regressions exists once the fuzzer has found something.
      fprintf(stdout, "%s: nothing there\n", named.c_str());
    } else if (std::filesystem::is_directory(named)) {
      for (const auto& entry : std::filesystem::directory_iterator(named))
        if (entry.is_regular_file())
          replayed += Replay(entry.path());
    } else {
      replayed += Replay(named);
    }
  }
  fprintf(stdout, "replayed %d inputs, %d loaded as a script\n", replayed, loadedScripts);
  return replayed > 0 && loadedScripts >= loadedAtLeast ? 0 : 1;
}
