#include "console/colour.h"

#include <array>
#include <cstddef>

namespace morvik {

bool isDumbTerminal(std::optional<std::string_view> term) {
    return !term || term->empty() || *term == "dumb";
}

bool showsColour(bool outputIsTerminal, std::optional<std::string_view> term,
                 std::optional<std::string_view> noColor) {
    if (!outputIsTerminal) {
        return false;
    }
    return !isDumbTerminal(term) && (!noColor || noColor->empty());
}

std::string_view ansiForeground(int pcColour) {
    // Indexed by PC colour number; the terminal numbers its colours in
    // another order (black, red, green, yellow, blue, magenta, cyan, white).
    static constexpr std::array<std::string_view, 16> kByPcColour = {
        "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m",
        "\x1b[33m", "\x1b[37m", "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
        "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
    };
    if (pcColour < 0 || pcColour >= static_cast<int>(kByPcColour.size())) {
        return {};
    }
    return kByPcColour[static_cast<std::size_t>(pcColour)];
}

}  // namespace morvik
