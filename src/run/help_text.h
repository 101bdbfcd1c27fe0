// What `morvik --help` shows, in the words of each platform
// (help_text_posix.cpp, help_text_win32.cpp).
#pragma once

#include <string_view>

namespace morvik {

// The usage: what the program does, its files, where the manual is.
std::string_view morvikHelpText();

}  // namespace morvik
