// The launcher's empty container, kept where strip tools keep it: the one
// note of a non-allocated SHT_NOTE section named .keldoran, owner
// "Keldoran", type 1, whose descriptor is the container (payload.h). An
// unpacked launcher finds it and ends with "No rexx code"; keldoran pack
// appends a note with the script's container and points the section's
// header at it.
//
// The directives are generated from the writer's constants when the build
// is configured (make_container_note.cc), so the container's layout has one
// source; a test holds the built note equal to AppendEmptyContainer's bytes.
// Plain directives that every target's assembler takes: "%note" rather
// than "@note", since "@" starts a comment on ARM.

#include "container_note_asm.h"

asm(KELDORAN_CONTAINER_NOTE_ASM);
