// What `morvik --help` and `morvik --version` show, and what morvik-send's
// take from them.
#pragma once

#include <string>
#include <string_view>

namespace morvik {

// The usage: what the program does, its files, where the manual is.
std::string_view morvikHelpText();

// The line each program's --help ends with, after a blank one: where to
// report problems.
std::string_view reportingLine();

// The version the banner and --version show.
std::string_view versionText();

// What --version shows: "<program> <version>", the copyright and the
// licence, as GNU programs put them.
std::string versionNotice(std::string_view program);

}  // namespace morvik
