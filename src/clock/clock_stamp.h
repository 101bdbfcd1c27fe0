// The twelve-character stamp YYMMDDHHMMSS handed to the TNC.
#pragma once

#include <string>

#include "clock/clock.h"

namespace morvik {

// Reads the clock once, rounds to the nearest second, adds one second and
// breaks the result down in local time.
std::string buildClockStamp(Clock& clock);

}  // namespace morvik
