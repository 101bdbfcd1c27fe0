// Bytes from a file or a device shown safely on one line of a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvik {

// How many bytes of a field a message shows before it cuts the rest.
inline constexpr std::size_t kShownBytes = 64;

// The bytes as they may be shown in a message: printable ASCII as it is (a
// backslash too, so that \\.\COM12 reads as the user wrote it), every other
// byte as \xNN (lower-case hex: ESC is \x1b, CR \x0d). Beyond `limit` bytes
// the rest is cut, and the text ends in "... (N bytes)" with N the whole
// length.
std::string printableText(std::string_view bytes, std::size_t limit = kShownBytes);

}  // namespace morvik
