// What Windows lets a program know about the synchronization of the PC's
// clock: whether the Windows Time service runs and how it is set up. When
// it last succeeded is not told to programs by any documented means, so
// whether the clock is synchronized now is never claimed.
#pragma once

#include <optional>
#include <string>

namespace morvik::send {

struct TimeServiceState {
    bool present = false;         // the service is installed
    std::optional<bool> running;  // nothing when it could not be asked
    std::string problem;          // why it could not be asked
    std::string type;             // its Type setting: "NTP", "NT5DS", "NoSync", ...
    std::string server;           // its NtpServer setting, when it has one
};

// The service as Windows reports it now.
TimeServiceState timeServiceState();

// For the report: "the Windows Time service is running, set to synchronize
// with NTP (time.windows.com,0x9); when it last succeeded cannot be read
// here". Always ends in what cannot be known.
std::string timeServiceText(const TimeServiceState& state);

}  // namespace morvik::send
