// What a fuzz target does with the properties it checks: a broken one is
// named on standard error and ends the run as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace morvik {

[[noreturn]] inline void broken(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline void check(bool holds, const char* property) {
    if (!holds) {
        broken(property);
    }
}

// Whether the text holds only printable ASCII: what may reach a terminal.
inline bool printableAscii(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

}  // namespace morvik
