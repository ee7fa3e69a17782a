// Reading one key from standard input, for SysGetKey.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How long to wait for a key.
struct KeyWait {
  bool forever = true;   // no timeout, or one that counts as none
  bool refused = false;  // a negative time: nothing is read
  int64_t seconds = 0;
  int64_t microseconds = 0;
};

// The timeout argument as the original reads it: whole seconds as C's atoi
// reads them, then the text after the first "." cut to six characters and
// read by atoi, scaled to microseconds when it is all digits (".25" is
// 250000) and taken as microseconds otherwise (".2x" is 2). Zero waits
// forever; a negative part refuses.
KeyWait ParseKeyWait(std::string_view text);

// Reads one byte from stdin's stdio buffer or, when that is empty, from
// descriptor 0 after waiting as told. On a terminal the read is done in
// non-canonical mode without signal keys, flow control or CR/NL
// translation, echoing the key only when echo is set; the terminal's modes
// are restored afterwards. nullopt at the end of input, on a timeout or
// when refused.
std::optional<char> ReadKey(bool echo, const KeyWait& wait);
