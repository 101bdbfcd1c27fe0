// Comparing and trimming the lines the TNC writes: its firmware takes and
// shows words in either case, with blanks around them.
#pragma once

#include <string_view>

namespace morvik {

// Whether the texts are the same, ASCII letters compared without case.
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Whether text starts with prefix, ASCII letters compared without case.
bool startsIgnoringCase(std::string_view text, std::string_view prefix);
// The text without the blanks at its ends.
std::string_view withoutBlanks(std::string_view text);

}  // namespace morvik
