/*
 * Turns a Windows error code into one line of text, asking for the English message first and
 * ending with the code in either case.
 */
#include "serial/windows_reason_win32.h"

#include <array>

namespace morvik::send {

std::string windowsReason(DWORD error) {
    std::array<char, 512> text{};
    // In English whatever the user's language, where Windows has it.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                    text.data(), static_cast<DWORD>(text.size()), nullptr);
    // Language 0 lets Windows choose among the languages it has.
    if (length == 0) {
        length =
            ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    }
    // System messages end in a full stop and CR LF: "Access is denied." with its line end goes
    // from 19 characters to 16. A text of nothing else shrinks to 0 and leaves the code alone.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == '.' || text[length - 1] == ' ')) {
        --length;
    }
    std::string code = "Windows error " + std::to_string(error);
    if (length == 0) {
        return code;
    }
    return std::string(text.data(), length) + " (" + code + ")";
}

}  // namespace morvik::send
