/*
 * Three tests in turn, each able to refuse colour: output, terminal type, then NO_COLOR, where
 * even "0" refuses.
 */
#include "console/colour_choice.h"

namespace morvik {

bool showsColour(bool outputIsTerminal, std::optional<std::string_view> term,
                 std::optional<std::string_view> noColor) {
    if (!outputIsTerminal) {
        return false;
    }
    if (!term || term->empty() || *term == "dumb") {
        return false;
    }
    return !noColor || noColor->empty();
}

}  // namespace morvik
