// keldoran inspect: reads a packed executable with the launcher's own walk
// and decoding (ReadPayload), without running the script, and shows what it
// found. A damaged file ends as the launcher would end: its numbered message
// on standard error, its code as status.

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

#include "packer/tool.h"
#include "payload/elf.h"
#include "payload/payload.h"

// What a tokenised image begins with; the making Regina's version string,
// NUL-terminated, follows at VERSION_OFFSET.
constexpr size_t IMAGE_VERSION_OFFSET = 0x20;
constexpr size_t IMAGE_VERSION_MAX = 80;

// The version string of the Regina that made a tokenised image, from the
// image's header; false when the bytes are not such an image.
static bool ImageInterpreterVersion(std::span<const uint8_t> image, std::string* version) {
  size_t markLength = strlen(REGINA_IMAGE_MARK);
  if (image.size() <= IMAGE_VERSION_OFFSET ||
      memcmp(image.data(), REGINA_IMAGE_MARK, markLength) != 0)
    return false;
  version->clear();
  for (size_t i = IMAGE_VERSION_OFFSET; i < image.size() && image[i] != 0; ++i) {
    if (image[i] < 0x20 || image[i] > 0x7E || version->size() == IMAGE_VERSION_MAX)
      return false;
    version->push_back(static_cast<char>(image[i]));
  }
  return !version->empty();
}

// Whether every data file decodes to what its entry says. The area CRC has
// passed, so only a file changed on purpose fails here.
static bool DataFilesAreSound(int fd, std::span<const DataFile> files) {
  if (files.empty())
    return true;
  int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  bool sound = sink >= 0;
  for (const DataFile& data : files)
    sound = sound && ReadDataFile(fd, data, sink);
  if (sink >= 0)
    close(sink);
  return sound;
}

int ReadPackedFile(const std::string& path, PackedFile* packed) {
  // The walk and the decoding are the launcher's own; a damaged file ends
  // with the launcher's message and code.
  Payload& payload = packed->payload;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    payload.failure.code = FATAL_OPEN;
  } else {
    // The reader bounds what it asks for by the file's size, so hostile
    // lengths cost nothing here either; any check of inspect's own would
    // make it refuse files that the launcher runs.
    payload = ReadPayload(file);
    // The architecture and the launcher, from the ELF image around the container.
    ElfReader elfImage = ElfReaderOfFile(file);
    packed->elf = ElfArchitecture(elfImage, &packed->kind);
    packed->shared = HasProgramInterpreter(elfImage);
    if (payload.failure.code == 0 && !DataFilesAreSound(fileno(file), payload.dataFiles))
      payload.failure = {.code = FATAL_CORRUPT};
    fclose(file);
  }
  if (payload.failure.code != 0) {
    WriteFailureLine(stderr, payload.failure.code, "%s",
                     PayloadFailureMessage(payload.failure, path.c_str()).c_str());
    return payload.failure.code;
  }
  return EXIT_DONE;
}

int RunInspect(const std::string& path) {
  PackedFile packed;
  int status = ReadPackedFile(path, &packed);
  if (status != EXIT_DONE)
    return status;
  const Payload& payload = packed.payload;
  const ElfKind& kind = packed.kind;
  bool elf = packed.elf;
  bool shared = packed.shared;

  const PayloadHeader& header = payload.header;
  std::span<const uint8_t> script(payload.script.get(), payload.scriptLength);
  std::string codeForm;
  if (header.codeForm == CODE_FORM_SOURCE) {
    codeForm = "source (2)";
  } else {
    std::string version;
    codeForm = "tokenised (" + std::to_string(header.codeForm) + "), " +
               (ImageInterpreterVersion(script, &version) ? "made by " + version
                                                          : std::string("not a Regina image"));
  }

  uint64_t containerStart = payload.containerStart;
  printf("file: %s\n", path.c_str());
  printf("architecture: %s\n", elf ? DescribeElf(kind).c_str() : "none (no ELF image)");
  printf("launcher: %s\n",
         shared ? "shared (needs Regina installed where it runs)" : "self-contained");
  printf("container offset: %llu (0x%llX)\n", static_cast<unsigned long long>(containerStart),
         static_cast<unsigned long long>(containerStart));
  printf("container found: %s\n", payload.inNote ? "note .keldoran" : "image end");
  printf("payload offset: 0x%04lX (file offset %llu)\n",
         static_cast<unsigned long>(payload.payloadOffset),
         static_cast<unsigned long long>(containerStart + payload.payloadOffset));
  printf("form: %s\n", header.keyWord == KEY_MASK ? "plain" : "scrambled");
  printf("code form: %s\n", codeForm.c_str());
  printf("handed to Regina: %s\n", (PayloadFlagsOf(header) & PAYLOAD_FLAG_AS_FILE) != 0
                                       ? "as a file read from memory (--as-file)"
                                       : "in storage");
  printf("stored length: %lu\n", static_cast<unsigned long>(header.storedLength));
  printf("unpacked length: %lu\n", static_cast<unsigned long>(header.unpackedLength));
  printf("script length: %lu\n", static_cast<unsigned long>(payload.scriptLength));
  // ReadPayload succeeds only when the checksum (and the CRC-32) hold.
  printf("checksum: ok (0x%04X)\n", static_cast<unsigned>(header.checksum));
  if (HasExtension(header))
    printf("crc-32: ok (0x%08lX)\n", static_cast<unsigned long>(header.scriptCrc));
  else
    printf("crc-32: none (packed before it was stored)\n");
  if (HasExtension(header))
    printf("no-result status: %lu\n", static_cast<unsigned long>(header.noResultStatus));
  else
    printf("no-result status: %lu (packed before it could be chosen)\n",
           static_cast<unsigned long>(NO_RESULT_STATUS));
  // Each routine was verified as the script was.
  size_t count = 0;
  for (const Routine& routine : payload.routines)
    count += routine.kind == ROUTINE_KIND_ROUTINE ? 1 : 0;
  printf("routines: %zu\n", count);
  for (const Routine& routine : payload.routines) {
    if (routine.kind == ENTRY_KIND_SCRIPT_NAME) {
      printf("script as a routine: %s\n", ShownName(routine.name).c_str());
      continue;
    }
    printf("routine %s: stored %lu (%s), length %zu, checksum ok (0x%04X), crc-32 ok (0x%08lX)\n",
           ShownName(routine.name).c_str(), static_cast<unsigned long>(routine.storedLength),
           routine.scrambled ? "scrambled" : "plain", routine.text.size(),
           static_cast<unsigned>(routine.checksum), static_cast<unsigned long>(routine.crc));
  }
  // Each data file is decoded and checked as the launcher does when the
  // script opens it. A file without data reports as it always has.
  if (!payload.dataFiles.empty()) {
    printf("data files: %zu\n", payload.dataFiles.size());
    printf("data checked: %s\n", (PayloadFlagsOf(header) & PAYLOAD_FLAG_DATA_ON_OPEN) != 0
                                     ? "each file when the script opens it"
                                     : "before the script starts");
  }
  for (const DataFile& data : payload.dataFiles)
    printf("data %s: stored %lu (%s), length %lu, checksum ok (0x%04X), crc-32 ok (0x%08lX)\n",
           ShownName(data.name).c_str(), static_cast<unsigned long>(data.storedLength),
           data.keyWord == KEY_MASK ? "plain" : "scrambled",
           static_cast<unsigned long>(data.length), static_cast<unsigned>(data.checksum),
           static_cast<unsigned long>(data.crc));
  return EXIT_DONE;
}
