// The process's environment variables, as the terminals read them (TERM,
// NO_COLOR).
#pragma once

#include <optional>
#include <string_view>

namespace morvik {

// A variable of the process's environment; std::nullopt when it is unset.
std::optional<std::string_view> environmentVariable(const char* name);

}  // namespace morvik
