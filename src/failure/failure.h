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
    // What to do, shown after the location; empty where the message says
    // enough ("save it as ANSI or UTF-8").
    std::string remedy{};
};

[[noreturn]] inline void fail(std::string message, std::string location, std::string remedy = {}) {
    throw Failure{std::move(message), std::move(location), FailureOrigin::Other, std::move(remedy)};
}

}  // namespace morvik
