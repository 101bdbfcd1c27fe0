// The version both programs show: morvik's banner and --version, and
// morvik-send's --version.
#pragma once

#include <string>
#include <string_view>

namespace morvik {

std::string_view versionText();

// "<program> <version>" and a line end.
std::string versionLine(std::string_view program);

}  // namespace morvik
