/*
 * Ties a run's measurements to the clock log. readLoggedClock takes the file in once; the drift
 * since the last set, the last set's own tick and the text that logRun writes back all start from
 * that copy. Failures of the file come back as text for the report and do not end the run. The
 * remaining functions word a measurement or convert the run's clock types to the log's.
 */
#include "send/clock_measuring.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tnc/tnc_own_tick.h"

namespace morvik::send {

namespace {

using namespace std::chrono;

// The seconds are dropped, not rounded: 03:10:59 reads 03:10.
std::string utcText(LogTime at) {
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{at - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02d:%02d UTC",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()));
    return text.data();
}

}  // namespace

LoggedClock readLoggedClock(ClockLogFile& file) {
    LoggedClock logged;
    Result<std::optional<std::string>> read = file.readClockLog();
    // A failed read sets the problem; a missing file leaves both the problem and the text empty.
    // logRun depends on that difference.
    if (!read) {
        logged.problem = std::string(kClockLogName) + ": " + read.failure().text();
        return logged;
    }
    logged.text = std::move(*read);
    if (logged.text) {
        logged.log = readClockLog(*logged.text);
    }
    return logged;
}

std::optional<std::string> logRun(ClockLogFile& file, const LoggedClock& logged,
                                  const ClockLogEntry& entry) {
    const std::string name(kClockLogName);
    // A log that could not be read must not be written: the write replaces the whole file and
    // would leave this entry alone in place of the earlier lines.
    if (!logged.problem.empty()) {
        return logged.problem + ": this run is not in it";
    }
    // Builds on the text as read, not on the parsed entries. Without a file it starts from empty
    // text, so the first entry begins the log.
    if (const Result<void> written = file.writeClockLog(withEntry(logged.text.value_or(""), entry));
        !written) {
        return name + ": " + written.failure().text() + ": this run is not in it";
    }
    return std::nullopt;
}

MeasurementLimits limitsFor(const LineSettings& settings) {
    return {settings};
}

std::string measuredText(const ClockMeasurement& measurement, bool now) {
    // The reason is read only when nothing was found, and `now` does not matter then.
    if (!measurement.found) {
        return "the TNC's clock cannot be measured: " + measurement.reason;
    }
    return std::string(now ? "the TNC is " : "the TNC was ") + offsetText(*measurement.found);
}

std::string driftLine(const LoggedClock& logged, LogTime at, const ClockOffset& measured,
                      ClockLogEntry::Sync sync) {
    const DriftSinceSet since = driftSinceLastSet(logged.log.entries, at, measured, sync);
    // Without a drift only the explanation is used; the time of the set is read only with one.
    if (!since.drift) {
        return "no drift yet: " + since.why;
    }
    return "since the set at " + utcText(since.setAt) + ": " + driftText(*since.drift);
}

std::optional<ClockOffset> ownTickOfLastSet(const ClockLog& log) {
    // Searches from the end, so the last set in the file's order counts, whatever its time;
    // entries that only measured are passed over.
    const auto last = std::find_if(log.entries.rbegin(), log.entries.rend(),
                                   [](const ClockLogEntry& entry) { return entry.set; });
    // If that set lacks either measurement, the answer is nothing: an older, complete set is not
    // tried in its place.
    if (last == log.entries.rend() || !last->before || !last->after ||
        !keepsOwnTick(*last->before, *last->after)) {
        return std::nullopt;
    }
    return last->after;
}

ClockLogEntry::Sync syncOf(const ClockSync& sync) {
    // There is no default case, so a compiler can warn when a state is added.
    switch (sync.state) {
        case ClockSync::State::Synchronized:
            return ClockLogEntry::Sync::Synchronized;
        case ClockSync::State::NotSynchronized:
            return ClockLogEntry::Sync::NotSynchronized;
        case ClockSync::State::Unknown:
            break;
    }
    return ClockLogEntry::Sync::Unknown;
}

LogTime logTimeOf(Instant instant) {
    // Rounds down, so the logged time is never later than the instant: 5.0009 s becomes 5.000 s.
    return floor<milliseconds>(instant);
}

}  // namespace morvik::send
