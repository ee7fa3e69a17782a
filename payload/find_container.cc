// Where the reader's walk starts: a container appended after the ELF image,
// or the one in the image's .keldoran note (elf.h finds both).

#include "payload/elf.h"
#include "payload/payload.h"

uint64_t FindContainer(const ElfReader& reader, bool* inNote) {
  *inNote = false;
  // A container appended after the image comes first: files packed before
  // the note existed, and writers that still append.
  uint64_t end = ElfImageEnd(reader);
  uint8_t mark[2];
  if (ReadElfAt(reader, end, mark, sizeof mark) && mark[0] == 'M' && mark[1] == 'Z')
    return end;
  ContainerNote note;
  if (!FindContainerNote(reader, &note))
    return end;
  *inNote = true;
  return note.descAt;
}
