// The launcher's empty container, kept where strip tools keep it: the one
// note of a non-allocated SHT_NOTE section named .keldoran, owner
// "Keldoran", type 1, whose descriptor is the container (payload.h). An
// unpacked launcher finds it and ends with "No rexx code"; keldoran pack
// appends a note with the script's container and points the section's
// header at it.
//
// The note's three header words are in the target's byte order (.long);
// the container's fields are little-endian on every machine, so they are
// spelt out byte by byte. The descriptor is the 260 bytes that
// AppendEmptyContainer writes: an MZ header whose e_lfanew (0x3C) is 64,
// then a 196-byte LX header whose debug-information offset and length are
// 0, and whose identity tag (0x34) and identity (0x38) say which build's
// fixed values it belongs to (ContainerIdentity, worked out here by the
// assembler from the same values). A test holds the two equal. "%note"
// rather than "@note": "@" starts a comment on ARM.

#include "keldoran_config.h"

#define KD_TEXT(x) #x
#define KD_VALUE(x) KD_TEXT(x)
#define KD_IDENTITY                                                   \
  "(0x4B454C44 ^ " KD_VALUE(KELDORAN_KEY_MASK_VALUE) " ^ (" KD_VALUE( \
      KELDORAN_CHAIN_START_VALUE) " << 24) ^ (" KD_VALUE(KELDORAN_CHECKSUM_START_VALUE) " << 8))"

asm(R"(
  .pushsection .keldoran, "", %note
  .balign 4
  .long 9
  .long 260
  .long 1
  .asciz "Keldoran"
  .balign 4
  .byte 0x4D, 0x5A
  .skip 50
  .byte 0x4B, 0x44, 0x49, 0x44
)"
    "  .byte " KD_IDENTITY " & 0xFF, (" KD_IDENTITY " >> 8) & 0xFF, (" KD_IDENTITY
    " >> 16) & 0xFF, (" KD_IDENTITY
    " >> 24) & 0xFF\n"
    R"(
  .byte 64, 0, 0, 0
  .byte 0x4C, 0x58
  .skip 194
  .balign 4
  .popsection
)");
