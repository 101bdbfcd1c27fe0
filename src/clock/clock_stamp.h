// The twelve-character stamp YYMMDDHHMMSS handed to the TNC.
#pragma once

#include <string>

#include "clock/clock.h"

namespace morvik {

// Twelve characters, YYMMDDHHMMSS: year, month, day, hour, minute and
// second, two digits each; the second is one ahead, "01" to "60".
using ClockStamp = std::string;

// Reads the clock once, rounds to the nearest second, adds one second and
// breaks the result down in local time.
ClockStamp buildClockStamp(Clock& clock);

}  // namespace morvik
