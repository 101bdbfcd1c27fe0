#include "version/version.h"

namespace morvik {

std::string_view versionText() {
    return MORVIK_VERSION_TEXT;
}

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + std::string(versionText()) + "\n";
}

}  // namespace morvik
