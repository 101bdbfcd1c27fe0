// What `morvik --help` shows.
#pragma once

#include <string_view>

namespace morvik {

// The usage: what the program does, its files, where the manual is.
std::string_view morvikHelpText();

}  // namespace morvik
