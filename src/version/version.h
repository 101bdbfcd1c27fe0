// The version both programs show (morvik's banner and --version,
// morvik-send's --version) and where both send their users with problems.
#pragma once

#include <string>
#include <string_view>

namespace morvik {

std::string_view versionText();

// What --version shows: "<program> <version>", the copyright and the
// licence, as GNU programs put them.
std::string versionNotice(std::string_view program);

// The line each program's --help ends with, after a blank one: where to
// report problems.
std::string_view reportingLine();

}  // namespace morvik
