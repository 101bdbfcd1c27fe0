// The name under which a new file is written beside the one it replaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvik {

// `name`, then the process number and eight hex digits mixed from `noise`
// (bits of the clock and the attempt), then ".tmp": "MORVIK.BAT.4711-3fa09b1c.tmp".
// Names of two running programs never meet; the file is created
// exclusively, so a name that a killed run left only makes the writer try
// again with other noise.
std::string temporaryName(const std::string& name, std::uint64_t processId, std::uint64_t noise);

// The process number in `candidate` when it is a name that temporaryName
// gives for `name`; nothing for any other name.
std::optional<std::uint64_t> writerOfTemporaryName(std::string_view name,
                                                   std::string_view candidate);

}  // namespace morvik
