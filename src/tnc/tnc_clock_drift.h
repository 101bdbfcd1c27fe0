// How fast the TNC's clock drifts: the change of its offset from the error
// left by a set to a later measurement, over the time between, in parts per
// million. Measurements taken with a PC clock that was not synchronized are
// left out: the change would be the PC's as much as the TNC's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tnc/tnc_clock_log.h"

namespace morvik::send {

struct ClockDrift {
    std::chrono::nanoseconds change{};  // the offset later less the offset after the set
    std::chrono::nanoseconds over{};    // the time between
    double ppm = 0;                     // above zero when the TNC runs fast
    double boundPpm = 0;                // the drift lies within ppm plus or minus this
};

// The drift from the offset after a set, at `from`, to a later offset at `to`;
// nothing when no time lies between.
std::optional<ClockDrift> driftBetween(LogTime from, const ClockOffset& afterSet, LogTime to,
                                       const ClockOffset& later);

// The drift from the log's last set to a measurement at `at`, or why there
// is none ("no set in TNCCLOCK.LOG yet", ...).
struct DriftSinceSet {
    std::optional<ClockDrift> drift;
    std::string why;
    LogTime setAt{};  // when the set was, when there was one
};
DriftSinceSet driftSinceLastSet(const std::vector<ClockLogEntry>& entries, LogTime at,
                                const ClockOffset& measured, ClockLogEntry::Sync sync);

// For each entry of the log, the drift since the set before it (nothing
// where none can be given), and the mean over the intervals between sets:
// their changes over their times, each interval ending at the offset
// measured before the next set.
struct DriftHistory {
    std::vector<std::optional<ClockDrift>> ofEntry;
    std::optional<ClockDrift> mean;
    int intervals = 0;  // how many the mean is over
};
DriftHistory driftHistory(const std::vector<ClockLogEntry>& entries);

// "drifted 1.82 s in 24.0 h: 21 ppm slow (+/-0.7 ppm)".
std::string driftText(const ClockDrift& drift);
// "21 ppm slow (+/-0.7 ppm)", "0.4 ppm fast (+/-0.1 ppm)".
std::string rateText(const ClockDrift& drift);

}  // namespace morvik::send
