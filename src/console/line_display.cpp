/*
 * Trims what two answers share to find the stretch to write again.
 */
#include "console/line_display.h"

#include <algorithm>

namespace morvik {

Change changeBetween(std::string_view shown, std::string_view text) {
    const auto [same, unused] = std::mismatch(text.begin(), text.end(), shown.begin(), shown.end());
    Change change{static_cast<std::size_t>(same - text.begin()), text.size()};
    if (text.size() == shown.size()) {
        // Stopping at from keeps equal texts at an empty range; "abcd" to "abXd" gives 2 to 3.
        while (change.to > change.from && text[change.to - 1] == shown[change.to - 1]) {
            --change.to;
        }
    }
    return change;
}

}  // namespace morvik
