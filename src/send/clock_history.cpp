/*
 * Turns a parsed clock log into one string: a heading, a row for each entry in log order and a
 * closing line on the mean drift. Heading and rows go through the same format, so that their
 * columns line up. The drifts are worked out once for the whole log before the loop, and each row
 * looks up its own by index. Nothing is printed here.
 */
#include "send/clock_history.h"

#include <array>
#include <cstdio>

#include "tnc/tnc_clock_drift.h"
#include "tnc/tnc_clock_log.h"

namespace morvik::send {

namespace {

using namespace std::chrono;

// An offset of -4.21 s with a bound of 0.03 s gives "-4.21 +/-0.03". A missing measurement becomes
// "-", so that the column is not left blank.
std::string offsetCell(const std::optional<ClockOffset>& offset) {
    if (!offset) {
        return "-";
    }
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%+.2f +/-%.2f",
                  duration<double>(offset->offset).count(),
                  duration<double>(offset->bound).count());
    return text.data();
}

std::string row(const char* time, const std::string& speed, const char* sync,
                const std::string& before, const char* run, const std::string& after,
                const std::string& drift) {
    std::array<char, 256> text{};
    // The widths are minimums: a longer cell pushes the later ones to the right and is not cut to
    // fit.
    std::snprintf(text.data(), text.size(), "%-16s %6s  %-8s  %-15s  %-8s  %-15s  %s\n", time,
                  speed.c_str(), sync, before.c_str(), run, after.c_str(), drift.c_str());
    return text.data();
}

}  // namespace

std::string historyTable(const ClockLog& log) {
    const DriftHistory history = driftHistory(log.entries);
    std::string table = row("UTC", "speed", "PC clock", "before (s)", "run", "after (s)",
                            "drift since the set before");
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        const ClockLogEntry& entry = log.entries[i];
        // Floor, not a cast, which would round toward zero: the rest stays from 0 up to 24 h even
        // for a time before 1970.
        const auto day = floor<days>(entry.at);
        const year_month_day date{day};
        const hh_mm_ss<milliseconds> time{entry.at - day};
        std::array<char, 32> when{};
        std::snprintf(when.data(), when.size(), "%04d-%02u-%02u %02d:%02d",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()));
        // Relies on driftHistory giving one slot for each entry, in the entries' order.
        const std::optional<ClockDrift>& drift = history.ofEntry[i];
        table += row(when.data(), std::to_string(entry.speed), syncWord(entry.sync).data(),
                     offsetCell(entry.before), entry.set ? "set" : "measured",
                     offsetCell(entry.after), drift ? rateText(*drift) : "-");
    }
    if (!history.mean) {
        return table +
               "mean drift: none yet: it needs two sets with the error left and the "
               "offset before the next measured on a synchronized PC clock\n";
    }
    std::array<char, 96> over{};
    // The ratio 3600 makes the count hours: one interval of 86400 s reads "1 interval between sets
    // (24.0 h)".
    std::snprintf(over.data(), over.size(),
                  "mean drift over %d interval%s between sets (%.1f h): ", history.intervals,
                  history.intervals == 1 ? "" : "s",
                  duration<double, std::ratio<3600>>(history.mean->over).count());
    return table + over.data() + rateText(*history.mean) + "\n";
}

}  // namespace morvik::send
