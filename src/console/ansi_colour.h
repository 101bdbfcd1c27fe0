// The terminal's escape sequence for a PC text-mode colour number.
#pragma once

#include <string_view>

namespace morvik {

// Puts the foreground back to the terminal's own colour.
inline constexpr std::string_view kAnsiDefaultForeground = "\x1b[39m";

// The escape sequence that sets the foreground to PC colour 0 to 15 (black,
// blue, green, cyan, red, magenta, brown, grey, then their bright forms).
// Empty for any other number.
std::string_view ansiForeground(int pcColour);

}  // namespace morvik
