/*
 * Builds the version, licence and problem-reporting texts from macros fixed at compile time.
 */
#include "version/version.h"

namespace morvik {

std::string_view versionText() {
    return MORVIK_VERSION_TEXT;
}

std::string versionNotice(std::string_view program) {
    return std::string(program) + " " + std::string(versionText()) +
           "\n"
           "Copyright (C) 2026 the morvik developers.\n"
           "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// sizeof counts a literal's closing NUL, so 1 means an empty maintainer. Both branches are still
// compiled, so the macro must be a string literal either way.
std::string_view reportingLine() {
    // A build that was given no maintainer names no one.
    if constexpr (sizeof(MORVIK_MAINTAINER) == 1) {
        return "Report problems to whoever supplied this package.\n";
    } else {
        return "Report problems to: " MORVIK_MAINTAINER "\n";
    }
}

}  // namespace morvik
