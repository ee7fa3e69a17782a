// keldoran-bench-routines COUNT LAUNCHER OUT
//
// Writes a packed file of LAUNCHER that carries COUNT routines, scrambled as
// keldoran pack stores them, without Regina's check of each (which would
// take a child process per routine): R000001.rex to RNNNNNN.rex in a
// shuffled order, each returning its number. The script calls the last one
// and returns 0 when it answers, so a run also finds a routine among them.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "payload/writer.h"

static bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr)
    return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + got);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

static std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: keldoran-bench-routines COUNT LAUNCHER OUT\n");
    return 2;
  }
  uint32_t count = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
  std::vector<uint8_t> launcher;
  if (count == 0 || !ReadFile(argv[2], &launcher)) {
    fprintf(stderr, "keldoran-bench-routines: no count, or cannot read %s\n", argv[2]);
    return 1;
  }
  char last[16];
  snprintf(last, sizeof last, "R%06lu", static_cast<unsigned long>(count));
  std::vector<uint8_t> script = Bytes(std::string("if ") + last + "() = " + std::to_string(count) +
                                      " then return 0\nreturn 1\n");

  // A fixed shuffle, so that the names do not come in sorted order.
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i)
    order[i] = i + 1;
  uint32_t state = 12345;
  for (uint32_t i = count - 1; i > 0; --i) {
    state = state * 1103515245u + 12345u;
    std::swap(order[i], order[(state >> 8) % (i + 1)]);
  }
  std::vector<std::vector<uint8_t>> texts;
  std::vector<RoutineSource> routines;
  texts.reserve(count);
  for (uint32_t number : order) {
    char name[32];
    snprintf(name, sizeof name, "R%06lu.rex", static_cast<unsigned long>(number));
    texts.push_back(Bytes("return " + std::to_string(number) + "\n"));
    routines.push_back({name, texts.back()});
  }

  PayloadHeader header;
  std::vector<uint8_t> body, area, container, file;
  bool inNote = false;
  if (!PackPayload(script, CODE_FORM_SOURCE, ScrambleKeyFor(script), NO_RESULT_STATUS, &header,
                   &body) ||
      !PackRoutines(script, routines, true, &header, &area)) {
    fprintf(stderr, "keldoran-bench-routines: zlib failed\n");
    return 1;
  }
  AppendContainer(header, body, &container, area);
  if (!PackIntoLauncher(launcher, container, &file, &inNote)) {
    fprintf(stderr, "keldoran-bench-routines: %s is not a launcher\n", argv[2]);
    return 1;
  }
  FILE* out = fopen(argv[3], "wb");
  if (out == nullptr || fwrite(file.data(), 1, file.size(), out) != file.size() ||
      fclose(out) != 0) {
    fprintf(stderr, "keldoran-bench-routines: cannot write %s\n", argv[3]);
    return 1;
  }
  chmod(argv[3], 0755);
  printf("%zu\n", file.size());
  return 0;
}
