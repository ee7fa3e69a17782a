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
// 0. A test holds the two equal. "%note" rather than "@note": "@" starts a
// comment on ARM.
asm(R"(
  .pushsection .keldoran, "", %note
  .balign 4
  .long 9
  .long 260
  .long 1
  .asciz "Keldoran"
  .balign 4
  .byte 0x4D, 0x5A
  .skip 58
  .byte 64, 0, 0, 0
  .byte 0x4C, 0x58
  .skip 194
  .balign 4
  .popsection
)");
