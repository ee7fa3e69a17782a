// keldoran inspect: reads a packed executable with the launcher's own walk
// and decoding (LoadPayload), without running the script, and shows what it
// found. A damaged file ends inside LoadPayload exactly as the launcher
// would end: its numbered message on standard error, its code as status.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packer/tool.h"
#include "payload/payload.h"

// What a tokenised image begins with; the making Regina's version string,
// NUL-terminated, follows at VERSION_OFFSET.
static const char IMAGE_MARK[] = "Regina's Internal Format\r\n";
constexpr size_t IMAGE_VERSION_OFFSET = 0x20;
constexpr size_t IMAGE_VERSION_MAX = 80;

bool ImageInterpreterVersion(std::span<const uint8_t> image, std::string* version) {
  size_t markLength = strlen(IMAGE_MARK);
  if (image.size() <= IMAGE_VERSION_OFFSET || memcmp(image.data(), IMAGE_MARK, markLength) != 0)
    return false;
  version->clear();
  for (size_t i = IMAGE_VERSION_OFFSET; i < image.size() && image[i] != 0; ++i) {
    if (image[i] < 0x20 || image[i] > 0x7E || version->size() == IMAGE_VERSION_MAX)
      return false;
    version->push_back(static_cast<char>(image[i]));
  }
  return !version->empty();
}

static uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Where the container and the payload are. Called after LoadPayload has
// walked the same headers, so it fails only if the file changed meanwhile.
static bool LocatePayload(const std::string& path, uint64_t* containerStart,
                          uint32_t* payloadOffset) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  uint8_t mz[MZ_HEADER_SIZE], lx[LX_HEADER_SIZE];
  *containerStart = ContainerStart(file);
  bool found = fseeko(file, static_cast<off_t>(*containerStart), SEEK_SET) == 0 &&
               fread(mz, 1, sizeof mz, file) == sizeof mz &&
               fseeko(file, static_cast<off_t>(*containerStart + Le32(mz + MZ_LFANEW_OFFSET)),
                      SEEK_SET) == 0 &&
               fread(lx, 1, sizeof lx, file) == sizeof lx;
  fclose(file);
  if (found)
    *payloadOffset = Le32(lx + LX_DEBUG_OFFSET);
  return found;
}

int RunInspect(const std::string& path) {
  PayloadHeader header;
  uint8_t* script = nullptr;
  uint32_t scriptLength = 0;
  LoadPayload(&header, &script, &scriptLength, path.c_str());

  uint64_t containerStart = 0;
  uint32_t payloadOffset = 0;
  if (!LocatePayload(path, &containerStart, &payloadOffset)) {
    free(script);
    return Fail("%s changed while it was read", path.c_str());
  }

  std::string codeForm;
  if (header.codeForm == CODE_FORM_SOURCE) {
    codeForm = "source (2)";
  } else {
    std::string version;
    codeForm = "tokenised (" + std::to_string(header.codeForm) + "), " +
               (ImageInterpreterVersion({script, scriptLength}, &version)
                    ? "made by " + version
                    : std::string("not a Regina image"));
  }
  free(script);

  // The architecture, from the ELF header in front of the container.
  uint8_t head[64] = {};
  size_t got = 0;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    got = fread(head, 1, sizeof head, file);
    fclose(file);
  }
  ElfKind kind;
  bool elf = ElfArchitecture({head, got}, &kind);

  printf("file: %s\n", path.c_str());
  printf("architecture: %s\n", elf ? DescribeElf(kind).c_str() : "none (no ELF image)");
  printf("container offset: %llu (0x%llX)\n", static_cast<unsigned long long>(containerStart),
         static_cast<unsigned long long>(containerStart));
  printf("payload offset: 0x%04lX (file offset %llu)\n", static_cast<unsigned long>(payloadOffset),
         static_cast<unsigned long long>(containerStart + payloadOffset));
  printf("form: %s\n", header.keyWord == KEY_MASK ? "plain" : "scrambled");
  printf("code form: %s\n", codeForm.c_str());
  printf("stored length: %lu\n", static_cast<unsigned long>(header.storedLength));
  printf("unpacked length: %lu\n", static_cast<unsigned long>(header.unpackedLength));
  printf("script length: %lu\n", static_cast<unsigned long>(scriptLength));
  // LoadPayload returns only when the checksum holds.
  printf("checksum: ok (0x%04X)\n", static_cast<unsigned>(header.checksum));
  return EXIT_DONE;
}
