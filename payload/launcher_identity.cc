// The identity that every container the writer builds carries in its MZ
// header, and the packer's check that a launcher carries its own: a launcher
// built with other fixed values would run every script it is given into
// 1016, and a file that is not a launcher at all would run nothing.

#include <zlib.h>
#include <cstring>

#include "payload/payload.h"

// Hashed in front of the three values, so that the identity is not the
// CRC-32 of a few bytes that happen to sit elsewhere.
constexpr char IDENTITY_PREFIX[] = "keldoran container identity";

uint32_t ContainerIdentity() {
  uint8_t values[sizeof IDENTITY_PREFIX + 7];
  memcpy(values, IDENTITY_PREFIX, sizeof IDENTITY_PREFIX);  // with its NUL
  uint8_t* p = values + sizeof IDENTITY_PREFIX;
  PutLe(p, 4, KEY_MASK);
  PutLe(p + 4, 1, CHAIN_START);
  PutLe(p + 5, 2, CHECKSUM_START);
  return static_cast<uint32_t>(crc32(0, values, sizeof values));
}

LauncherKind CheckLauncher(std::span<const uint8_t> file, uint64_t* containerStart) {
  *containerStart = 0;
  // Where the ELF image ends comes from the launcher's own reading code, run
  // over the same bytes that the caller holds.
  uint64_t start = 0;
  if (!file.empty()) {
    FILE* memory = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
    if (memory == nullptr)
      return LauncherKind::NOT_A_LAUNCHER;
    start = ContainerStart(memory);
    fclose(memory);
  }
  // start comes from the file's own header and may lie anywhere up to 2^64:
  // compared against what is left, never added to.
  if (start == 0 || start > file.size() || file.size() - start < MZ_HEADER_SIZE)
    return LauncherKind::NOT_A_LAUNCHER;
  const uint8_t* mz = file.data() + start;
  if (mz[0] != 'M' || mz[1] != 'Z' || GetLe(mz + MZ_IDENTITY_TAG, 4) != IDENTITY_TAG)
    return LauncherKind::NOT_A_LAUNCHER;
  if (GetLe(mz + MZ_IDENTITY, 4) != ContainerIdentity())
    return LauncherKind::OTHER_VALUES;
  *containerStart = start;
  return LauncherKind::KELDORAN;
}
