// What runs killed outright (SIGKILL, a lost power supply) left beside the
// files that the program writes: their temporary files.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morvik {

// Removes from the directory open as `directory` every temporary file of
// `name` or one of `others` that is older than a minute and of a process
// that is gone, so that a directory written every day does not collect
// them. Nothing else is touched; what cannot be removed stays.
void removeStaleTemporaryFiles(int directory, std::string_view name,
                               std::span<const std::string> others);

}  // namespace morvik
