// How far off the TNC's clock is, to a few hundredths of a second, though it
// reads back in whole seconds: its clock is asked for again and again, each
// request as soon as the last answer has ended, until two answers show
// different seconds. The TNC's second ticked between those two requests, so
// the offset lies between what the instants they reached the TNC give.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "command_file/line_settings.h"
#include "tnc/tnc_clock_check.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// Requests go at most this often: the bound is then at most half of it.
inline constexpr std::chrono::milliseconds kRequestSpacing{25};
// The longest a measurement takes, and the most requests it sends: enough
// for a tick at 1200 baud with time to spare, and requests that span more
// than a second even where the TNC answers at once (40 would span 975 ms
// and could miss the tick).
inline constexpr std::chrono::milliseconds kLongestMeasurement{2500};
inline constexpr int kMostRequests = 44;
// Requests this far apart, or further, place the tick too loosely to tell
// more than the check in whole seconds.
inline constexpr std::chrono::milliseconds kSlowestRequests{800};

// The TNC's clock less the PC's: above zero when the TNC is ahead. The true
// offset lies within `offset` plus or minus `bound`.
struct ClockOffset {
    std::chrono::nanoseconds offset{};
    std::chrono::nanoseconds bound{};

    bool operator==(const ClockOffset&) const = default;
};

struct ClockMeasurement {
    std::optional<ClockOffset> found;  // nothing when it cannot be measured
    std::string reason;                // then why: "the TNC's clock is not set", ...
    bool stopped = false;              // a signal to stop ended it
    int requests = 0;                  // how many were sent
    std::chrono::nanoseconds took{};   // from the first request to the end
    // The last clock read back, for a check in whole seconds when no tick
    // was found.
    std::optional<std::chrono::local_seconds> lastReading;
};

// The line, and what a measurement may spend on it. The line's time for
// kClockQuery to its CR passes between handing a request over and the TNC
// taking it.
struct MeasurementLimits {
    LineSettings settings;
    std::chrono::milliseconds longest = kLongestMeasurement;
    int mostRequests = kMostRequests;
};

// Asks for the clock until its seconds tick, within the limits.
ClockMeasurement measureTncClock(TncLine& line, const PcClock& pcClock,
                                 const MeasurementLimits& limits);

// "4.21 s behind (+/-0.03 s)", "0.02 s ahead (+/-0.03 s)", and for an
// offset smaller than its bound "0.01 s ahead (+/-0.03 s)" all the same.
std::string offsetText(const ClockOffset& offset);

}  // namespace morvik::send
