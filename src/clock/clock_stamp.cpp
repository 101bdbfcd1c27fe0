#include "clock/clock_stamp.h"

#include <cstdint>

namespace morvik {

namespace {

void putTwoDigits(std::string& stamp, std::size_t position, int value) {
    const int twoDigits = value % 100;
    stamp[position] = static_cast<char>('0' + twoDigits / 10);
    stamp[position + 1] = static_cast<char>('0' + twoDigits % 10);
}

}  // namespace

ClockStamp buildClockStamp(Clock& clock) {
    const ClockReading reading = clock.now();
    // To the nearest second, then one second ahead: the TNC receives the
    // line a moment after the file runs. Working on the time value lets the
    // second carry into the minute, hour, day, month and year, and keeps
    // daylight-saving changes right.
    const std::int64_t roundedUp = reading.hundredths >= 50 ? 1 : 0;
    const CivilTime local = clock.toLocal(reading.seconds + roundedUp + 1);

    ClockStamp stamp(12, ' ');
    putTwoDigits(stamp, 0, local.year);
    putTwoDigits(stamp, 2, local.month);
    putTwoDigits(stamp, 4, local.day);
    putTwoDigits(stamp, 6, local.hour);
    putTwoDigits(stamp, 8, local.minute);
    putTwoDigits(stamp, 10, local.second);
    return stamp;
}

}  // namespace morvik
