// What runs killed outright (SIGKILL, a lost power supply) left beside the
// files that the program writes: their temporary files.
#pragma once

#include <span>
#include <string>

namespace morvik {

// Removes from the directory open as `directory` every temporary file of
// one of `names` that is older than a minute and of a process that is
// gone, so that a directory written every day does not collect them.
// Nothing else is touched; what cannot be removed stays.
void removeStaleTemporaryFiles(int directory, std::span<const std::string> names);

}  // namespace morvik
