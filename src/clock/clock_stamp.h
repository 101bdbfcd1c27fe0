// The twelve-character stamp YYMMDDHHMMSS handed to the TNC: how morvik
// builds it, its text for a local time, whether a stamp read back is one,
// the moment it names and the century its two-digit year is read in.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "clock/clock.h"

namespace morvik {

// Twelve characters, YYMMDDHHMMSS: year, month, day, hour, minute and
// second, two digits each.
using ClockStamp = std::string;
inline constexpr std::size_t kClockStampLength = 12;

// Reads the clock once, rounds to the nearest second, adds one second and
// breaks the result down in local time.
ClockStamp buildClockStamp(Clock& clock);

// The stamp of a local time: the year's last two digits, then the month,
// day, hour, minute and second.
ClockStamp clockStampText(std::chrono::local_seconds time);

// The year of a stamp's two digits: in the century that puts it nearest to
// the reference year.
int stampYear(int shortYear, int referenceYear);

// Whether the text is a stamp as morvik writes it, its year read by
// stampYear: twelve digits, a date of the calendar and a time of day; the
// seconds field may read 60, and the hour 24 at 24:00:00 or 24:00:01 (the
// next day's first second), as older versions wrote them.
bool isValidClockStamp(std::string_view stamp, int referenceYear);

// The local date and time a valid stamp names, its year by stampYear; a
// seconds field of 60 and an hour of 24 carry into the minute and the day.
std::chrono::local_seconds clockStampTime(std::string_view stamp, int referenceYear);

}  // namespace morvik
