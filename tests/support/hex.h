// Bytes as lower-case hex digits, two a byte: how the line tool reports the
// lines it reads and how its tests expect them.
#pragma once

#include <string>
#include <string_view>

namespace morvik::test {

inline std::string hexOf(std::string_view bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4U];
        hex += kDigits[byte & 0x0fU];
    }
    return hex;
}

}  // namespace morvik::test
