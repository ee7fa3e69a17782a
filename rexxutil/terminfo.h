// The strings of the terminal named by $TERM that the screen functions
// write, found as the terminal library finds them: in the compiled terminfo
// entry. The self-contained launcher has no terminal library, so it reads
// the entry itself, and carries the strings of the common terminal types
// for machines that have no entry for $TERM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct TerminalStrings {
  bool found = false;  // an entry for the terminal, from a file or carried
  std::optional<std::string> clearScreen, cursorAddress, cursorInvisible, cursorNormal;
};

// The strings of a compiled terminfo entry (either the legacy format or the
// one with 32-bit numbers). An entry that is malformed in any way, or that
// claims more than it holds, gives found = false.
TerminalStrings ParseTerminfo(std::span<const uint8_t> entry);

// The strings for $TERM, read once per process: from its entry in the
// first folder that has one ($TERMINFO, ~/.terminfo, each folder of
// $TERMINFO_DIRS, then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo), else those carried for its family; found = false
// when $TERM is unset, empty or unknown.
const TerminalStrings& CurrentTerminal();

// The entry as it would be looked up for term with this environment; what
// CurrentTerminal uses.
TerminalStrings LookUpTerminal(std::string_view term);
