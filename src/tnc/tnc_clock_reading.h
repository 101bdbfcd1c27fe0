// The TNC's clock as it reads it back to the command word alone ("DAY").
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace morvik::send {

struct TncClockReading {
    bool set = false;                 // false: the TNC says its clock was never set
    std::chrono::local_seconds time;  // what the clock reads, when set

    bool operator==(const TncClockReading&) const = default;
};

// One line of the TNC's answer read as its clock, with or without the command
// word ("DAYTIME", or a shortening of it down to "DA") before it:
//   "DAYTIME 03-Mar-16 18:05:45"  day, month as a word, two-digit year, time
//   "12/25/2026 03:10:05"         mm/dd/yyyy hh:mm:ss
// and a clock that was never set: "?clock not set", or the day 0 of January
// 2000 ("01/00/2000 00:00:00", counting on from there). A two-digit year is
// taken in the century that puts it nearest to referenceYear, and the date
// must exist in that year (29 February only in leap years, so "29-Feb-00"
// read in the 2090s is no date). Nothing when the line is none of these.
std::optional<TncClockReading> readTncClock(std::string_view line, int referenceYear);

}  // namespace morvik::send
