// Colour on the screen: whether it is shown at all, and the terminal's
// escape sequences for the PC text-mode colour numbers.
#pragma once

#include <optional>
#include <string_view>

namespace morvik {

// A terminal whose type (TERM) is unset, empty or "dumb" takes no escape
// sequences at all: no colour, no cursor movements.
bool isDumbTerminal(std::optional<std::string_view> term);

// Colour is shown only on a terminal whose type (TERM) is set, not empty and
// not "dumb", and only while NO_COLOR is unset or empty. An absent variable
// is std::nullopt.
bool showsColour(bool outputIsTerminal, std::optional<std::string_view> term,
                 std::optional<std::string_view> noColor);

// Puts the foreground back to the terminal's own colour.
inline constexpr std::string_view kAnsiDefaultForeground = "\x1b[39m";

// The escape sequence that sets the foreground to PC colour 0 to 15 (black,
// blue, green, cyan, red, magenta, brown, grey, then their bright forms).
// Empty for any other number.
std::string_view ansiForeground(int pcColour);

}  // namespace morvik
