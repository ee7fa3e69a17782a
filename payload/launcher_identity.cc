// What the writer learns of a launcher, and the packer's check that the
// launcher carries the identity of this build (ContainerIdentity): one built
// with other fixed values would run every script it is given into 1016, and
// a file that is not a launcher at all would run nothing.

#include <cstring>

#include "payload/writer.h"

LauncherLayout ReadLauncherLayout(std::span<const uint8_t> launcher) {
  LauncherLayout layout;
  ElfReader reader = ElfReaderOfBytes(launcher);
  layout.isElf = ElfArchitecture(reader, &layout.kind);
  layout.hasInterpreter = HasProgramInterpreter(reader);
  layout.imageEnd = ElfImageEnd(reader);
  layout.hasNote = FindContainerNote(reader, &layout.note);
  // The reader's own choice (FindContainer): a container appended after the
  // image first, then the note.
  uint64_t end = layout.imageEnd;
  bool mzAtEnd = end != 0 && end <= launcher.size() && launcher.size() - end >= 2 &&
                 launcher[end] == 'M' && launcher[end + 1] == 'Z';
  layout.containerStart = mzAtEnd || !layout.hasNote ? end : layout.note.descAt;
  layout.appended = mzAtEnd || (layout.hasNote && layout.note.noteAt >= end);
  return layout;
}

LauncherKind CheckLauncher(std::span<const uint8_t> file, const LauncherLayout& layout,
                           uint64_t* containerStart) {
  *containerStart = 0;
  // start comes from the file's own header and may lie anywhere up to 2^64:
  // compared against what is left, never added to.
  uint64_t start = layout.containerStart;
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

LauncherKind CheckLauncher(std::span<const uint8_t> file, uint64_t* containerStart) {
  return CheckLauncher(file, ReadLauncherLayout(file), containerStart);
}
