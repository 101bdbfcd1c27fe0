// A failed operation: the message text the user sees and where it happened.
#pragma once

#include <string>
#include <utility>

namespace morvik {

// Where a failure came from. Only a failure of reading the settings file may
// lead into the setup questionnaire; every other failure is reported.
enum class FailureOrigin { Other, SettingsReader };

struct Failure {
    std::string message;   // "File not found", "Disk full", ...
    std::string location;  // "TNC.INI", "MORVIK.BAT", "standard input", ...
    FailureOrigin origin = FailureOrigin::Other;
};

[[noreturn]] inline void fail(std::string message, std::string location) {
    throw Failure{std::move(message), std::move(location)};
}

}  // namespace morvik
