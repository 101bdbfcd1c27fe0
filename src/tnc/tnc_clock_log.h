// TNCCLOCK.LOG, beside TNC.INI: one line for each run that measured the
// TNC's clock, in plain text with CR LF line ends, after two comment lines
// that say what the fields are:
//
//   2027-01-02 03:10:07.412 9600 synced -4.213 0.031 set 0.004 0.024 /dev/ttyUSB0
//
// the PC's time in UTC when the line was written, the speed, the PC clock
// "synced", "unsynced" or "unknown", the offset before in seconds (the TNC's
// clock less the PC's) and its bound, "set" when a DAY line was sent or
// "measured" when not, the offset after and its bound, and the device to the
// end of the line. An offset that could not be measured is "-" with its
// bound "-".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/tnc_clock_measurement.h"

namespace morvik::send {

inline constexpr std::string_view kClockLogName = "TNCCLOCK.LOG";

using LogTime = std::chrono::sys_time<std::chrono::milliseconds>;

struct ClockLogEntry {
    enum class Sync { Synchronized, NotSynchronized, Unknown };

    LogTime at{};
    int speed = 0;
    Sync sync = Sync::Unknown;
    std::optional<ClockOffset> before;
    bool set = false;  // a DAY line was sent between the two
    std::optional<ClockOffset> after;
    std::string device;

    bool operator==(const ClockLogEntry&) const = default;
};

// The log's word for the PC clock's state: "synced", "unsynced", "unknown".
std::string_view syncWord(ClockLogEntry::Sync sync);

// What the comment lines at the top say, with their line ends.
std::string clockLogHeader();

// One entry as its line, with the line end.
std::string clockLogLine(const ClockLogEntry& entry);

struct ClockLog {
    std::vector<ClockLogEntry> entries;  // in the file's order
    std::vector<std::string> notes;      // "TNCCLOCK.LOG line 4 skipped: no speed"
};

// The entries of the log's text. A line that is none (damaged, cut short,
// edited) is skipped with a note; comments and empty lines are passed over.
ClockLog readClockLog(std::string_view text);

// The log's text with the entry added at its end (after a line end where the
// last line has none); a new log gets the header first.
std::string withEntry(std::string_view text, const ClockLogEntry& entry);

}  // namespace morvik::send
