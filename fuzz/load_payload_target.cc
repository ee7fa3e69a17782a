// The fuzz target: arbitrary bytes as the file that LoadPayload walks and
// decodes. The bytes go into a memory file named through /proc/self/fd, so
// nothing touches the disk; the process end is the tests' throwing one, so
// every failure comes back here with its status.
//
// What must hold for every input:
//   - LoadPayload either returns or ends with one of its own codes;
//   - an ending writes exactly one message, "KELDORAN(code): ...\a\n";
//   - a return writes nothing and hands out a script whose checksum is the
//     header's, of the length the form allows.
// Anything else aborts, which the fuzzer reports as a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher.h"
#include "payload/payload.h"
#include "tests/support/support.h"

// How many inputs came back as a script; the replayer reports it.
int loadedScripts = 0;

namespace {

int memoryFile = -1;
std::string path;
char messages[8192];  // FatalError's output: stderr points here

bool IsLoadPayloadCode(int32_t status) {
  switch (status) {
    case FATAL_ALLOCATE:
    case FATAL_SEEK:
    case FATAL_OPEN:
    case FATAL_READ_OLD_HEADER:
    case FATAL_READ_NEW_HEADER:
    case FATAL_FIND_OLD_HEADER:
    case FATAL_FIND_NEW_HEADER:
    case FATAL_NO_CODE:
    case FATAL_READ_CODE:
    case FATAL_READ_PAYLOAD_HEADER:
    case FATAL_FIND_PAYLOAD_HEADER:
    case FATAL_CORRUPT:
    case FATAL_DECOMPRESS:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void Fail(const char* what, int32_t status) {
  fprintf(stdout, "load_payload_target: %s (status %d)\n", what, status);
  fflush(stdout);
  abort();
}

void Setup() {
  memoryFile = memfd_create("keldoran-fuzz", MFD_CLOEXEC);
  if (memoryFile < 0) {
    perror("memfd_create");
    exit(1);
  }
  path = "/proc/self/fd/" + std::to_string(memoryFile);
  // The messages are checked, not shown: the fuzzer's own output and the
  // sanitizers' reports do not go through this stream.
  stderr = fmemopen(messages, sizeof messages, "w");
  if (stderr == nullptr)
    exit(1);
  setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (memoryFile < 0)
    Setup();
  if (ftruncate(memoryFile, 0) != 0 ||
      pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
    abort();
  rewind(stderr);
  memset(messages, 0, sizeof messages);

  PayloadHeader header;
  uint8_t* script = nullptr;
  uint32_t length = 0;
  try {
    LoadPayload(&header, &script, &length, path.c_str());
  } catch (const ProcessEnded& end) {
    if (!IsLoadPayloadCode(end.status))
      Fail("ended with a code that LoadPayload never raises", end.status);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "KELDORAN(%d): ", end.status);
    size_t written = strnlen(messages, sizeof messages);
    if (strncmp(messages, prefix, strlen(prefix)) != 0 || written < strlen(prefix) + 2 ||
        strcmp(messages + written - 2, "\a\n") != 0 || strstr(messages + 1, "KELDORAN(") != nullptr)
      Fail("the message is not the one message of its code", end.status);
    return 0;
  }

  if (messages[0] != '\0')
    Fail("a successful load wrote a message", 0);
  if (PayloadChecksum(script, length) != header.checksum)
    Fail("a script came back that does not match its checksum", 0);
  bool plain = header.keyWord == KEY_MASK;
  uint32_t room = header.unpackedLength + INFLATE_SLACK;  // modulo 2^32, as the reader has it
  if (plain ? length != header.storedLength : length > room)
    Fail("a script came back longer than its form allows", 0);
  free(script);
  ++loadedScripts;
  return 0;
}
