// Whether the console shows colour at all.
#pragma once

#include <optional>
#include <string_view>

namespace morvik {

// Colour is shown only on a terminal whose TERM is set, not empty and not
// "dumb", and only while NO_COLOR is unset or empty. An absent variable is
// std::nullopt.
bool showsColour(bool outputIsTerminal, std::optional<std::string_view> term,
                 std::optional<std::string_view> noColor);

}  // namespace morvik
