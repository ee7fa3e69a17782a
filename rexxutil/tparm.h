// Expanding a terminal's parameterised string (terminfo's %-codes), as the
// terminal library's tparm does, for the few numbers a screen function
// passes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The string with its codes replaced: cap as stored in the terminal's entry
// (padding such as $<5> is plain text here), params as %p1 to %p9.
std::string ExpandParameters(std::string_view cap, std::span<const int32_t> params);
