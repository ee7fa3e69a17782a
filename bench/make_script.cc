// keldoran-bench-script lines|bytes N OUT
//
// Writes a REXX program of N lines, or of at least N bytes in whole lines,
// that runs every line once and returns 0: assignments, arithmetic, tests,
// short loops, built-in calls and comments, indented and drawn from a fixed
// pseudo-random sequence, so that the same size always gives the same
// program (lines of about 37 bytes on average). Prints "LINES BYTES".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static uint32_t state = 12345;

static uint32_t Next(uint32_t bound) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) % bound;
}

static const char* const WORDS[] = {
    "alpha", "bravo", "total", "count", "index", "value", "record", "field",
    "name",  "line",  "file",  "queue", "stem",  "parse", "result", "offset",
};

static const char* Word() {
  return WORDS[Next(sizeof WORDS / sizeof WORDS[0])];
}

static std::string Line(uint32_t k) {
  char line[160];
  // One level of indentation, as in the body of a routine.
  switch (Next(6)) {
    case 0:
      snprintf(line, sizeof line, "    x.%u = %u * %u + c  /* %s */\n", k, Next(1000), Next(100),
               Word());
      break;
    case 1:
      snprintf(line, sizeof line, "    s = '%s %s' || x.%u\n", Word(), Word(), Next(k + 1));
      break;
    case 2:
      snprintf(line, sizeof line, "    if c > %u then c = c - %u; else c = c + %u\n", Next(5000),
               Next(50), Next(50));
      break;
    case 3:
      snprintf(line, sizeof line, "    do i = 1 to %u; c = c + i; end\n", 1 + Next(4));
      break;
    case 4:
      snprintf(line, sizeof line, "    t = translate('%s') left(%u, 8)\n", Word(), Next(100000));
      break;
    default:
      snprintf(line, sizeof line, "    /* %s %s %s */\n", Word(), Word(), Word());
      break;
  }
  return line;
}

int main(int argc, char** argv) {
  bool byLines = argc == 4 && strcmp(argv[1], "lines") == 0;
  if (argc != 4 || (!byLines && strcmp(argv[1], "bytes") != 0)) {
    fprintf(stderr, "usage: %s lines|bytes N OUT\n", argv[0]);
    return 2;
  }
  uint64_t target = strtoull(argv[2], nullptr, 0);
  FILE* out = fopen(argv[3], "wb");
  if (out == nullptr) {
    perror(argv[3]);
    return 1;
  }
  std::string text = "/* generated benchmark script */\nc = 0\n";
  const std::string ending = "return 0\n";
  uint32_t lines = 2;
  while (byLines ? lines + 1 < target : text.size() + ending.size() < target) {
    text += Line(lines);
    ++lines;
  }
  text += ending;
  ++lines;
  if (fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0) {
    perror(argv[3]);
    return 1;
  }
  printf("%u %zu\n", lines, text.size());
  return 0;
}
