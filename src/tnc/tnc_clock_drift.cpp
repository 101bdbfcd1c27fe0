/*
 * Turns logged clock offsets into drift rates. driftBetween makes one rate from two offsets;
 * driftSinceLastSet applies it to a fresh measurement, and driftHistory to the whole log, which
 * must run from oldest to newest. A set starts an interval with the offset it left behind, and the
 * next set ends it with the offset found before it.
 */
#include "tnc/tnc_clock_drift.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace morvik::send {

namespace {

using namespace std::chrono;
using Sync = ClockLogEntry::Sync;

bool usable(Sync sync) {
    return sync != Sync::NotSynchronized;
}

std::string number(double value) {
    std::array<char, 40> text{};
    // From 9.95 up, one decimal would round to "10.0", so whole numbers start there: 9.94 gives
    // "9.9", 9.96 gives "10".
    std::snprintf(text.data(), text.size(), std::fabs(value) >= 9.95 ? "%.0f" : "%.1f", value);
    return text.data();
}

// The time must not be zero, as it is the divisor. A change of -1.82 s over 86400 s gives about
// -21 ppm.
ClockDrift rate(nanoseconds change, nanoseconds over, nanoseconds bounds) {
    const double time = duration<double>(over).count();
    return {change, over, duration<double>(change).count() / time * 1e6,
            duration<double>(bounds).count() / time * 1e6};
}

}  // namespace

std::optional<ClockDrift> driftBetween(LogTime from, const ClockOffset& afterSet, LogTime to,
                                       const ClockOffset& later) {
    if (to <= from) {
        return std::nullopt;
    }
    // The bounds add up because the two offsets may be wrong in opposite directions.
    return rate(later.offset - afterSet.offset, to - from, afterSet.bound + later.bound);
}

DriftSinceSet driftSinceLastSet(const std::vector<ClockLogEntry>& entries, LogTime at,
                                const ClockOffset& measured, Sync sync) {
    DriftSinceSet found;
    auto last = entries.rbegin();
    while (last != entries.rend() && !last->set) {
        ++last;
    }
    if (last == entries.rend()) {
        found.why = "no set in " + std::string(kClockLogName) + " yet";
        return found;
    }
    // Stored before the checks below, so the caller learns the time of the set even when no drift
    // can be given.
    found.setAt = last->at;
    if (!last->after) {
        found.why = "the error left by the last set was not measured";
    } else if (!usable(last->sync) || !usable(sync)) {
        found.why = "the PC clock was not synchronized";
    } else if (!(found.drift = driftBetween(last->at, *last->after, at, measured))) {
        found.why = "the last set is not before this measurement";
    }
    return found;
}

DriftHistory driftHistory(const std::vector<ClockLogEntry>& entries) {
    DriftHistory history;
    const ClockLogEntry* lastSet = nullptr;
    nanoseconds change{};
    nanoseconds over{};
    nanoseconds bounds{};
    for (const ClockLogEntry& entry : entries) {
        std::optional<ClockDrift> drift;
        if (lastSet != nullptr && entry.before && lastSet->after && usable(lastSet->sync) &&
            usable(entry.sync)) {
            drift = driftBetween(lastSet->at, *lastSet->after, entry.at, *entry.before);
        }
        // Only a set closes an interval. Adding the measurements between sets too would count the
        // same time more than once.
        if (drift && entry.set) {
            change += drift->change;
            over += drift->over;
            bounds += lastSet->after->bound + entry.before->bound;
            ++history.intervals;
        }
        history.ofEntry.push_back(drift);
        // Even a set without a usable offset becomes the new start; otherwise the next interval
        // would span a correction of the clock and take it for drift.
        if (entry.set) {
            lastSet = &entry;
        }
    }
    if (history.intervals > 0) {
        // Dividing the sums weights each interval by its length: 10 ppm over one day and 20 ppm
        // over three give 17.5 ppm, not 15.
        history.mean = rate(change, over, bounds);
    }
    return history;
}

std::string rateText(const ClockDrift& drift) {
    // The word carries the sign, and a drift of exactly zero reads as "fast".
    return number(std::fabs(drift.ppm)) + " ppm " + (drift.ppm < 0 ? "slow" : "fast") + " (+/-" +
           number(drift.boundPpm) + " ppm)";
}

std::string driftText(const ClockDrift& drift) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(),
                  "drifted %.2f s in %.1f h: ", std::fabs(duration<double>(drift.change).count()),
                  duration<double, std::ratio<3600>>(drift.over).count());
    return text.data() + rateText(drift);
}

}  // namespace morvik::send
