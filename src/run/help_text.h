// What `morvik --help` and `morvik --version` show.
#pragma once

#include <string>
#include <string_view>

namespace morvik {

// The usage: what the program does, its files, where the manual is.
std::string_view morvikHelpText();

// The version the banner and --version show.
std::string_view versionText();

// "<program> <version>" and a line end.
std::string versionLine(std::string_view program);

}  // namespace morvik
