// The lines of morvik-send's help that differ between platforms: how the
// device is named and the examples. The rest is the same everywhere.
#pragma once

#include <string_view>

namespace morvik::send {

struct PlatformHelp {
    std::string_view description;  // what the program does, in the platform's words
    std::string_view typicalUse;   // "Typical use: ...\n"
    std::string_view device;       // how the device is chosen
    std::string_view requireSync;  // lines under --require-sync, or nothing
    std::string_view notes;        // lines after the refusals, or nothing
    std::string_view manual;       // where the manual is
};

// This platform's lines.
const PlatformHelp& platformHelp();

}  // namespace morvik::send
