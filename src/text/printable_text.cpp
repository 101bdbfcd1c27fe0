/*
 * Renders raw bytes as one line of plain ASCII, so that control bytes reach the terminal only as
 * visible escapes.
 */
#include "text/printable_text.h"

namespace morvik {

std::string printableText(std::string_view bytes, std::size_t limit) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    const std::string_view shown = bytes.substr(0, limit);
    std::string text;
    text.reserve(shown.size() + 16);
    for (const char c : shown) {
        // Where char is signed, a byte such as 0xe9 would be negative and its shift would index
        // outside kDigits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += kDigits[byte >> 4U];
            text += kDigits[byte & 0x0fU];
        }
    }
    if (shown.size() < bytes.size()) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

}  // namespace morvik
