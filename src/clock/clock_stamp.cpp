/*
 * Turns local calendar times into twelve digits and back, with one two-digit field at each offset
 * below. Both builders end in stampOf; the check and the parser read the same offsets through
 * twoDigits. A stamp drops the century, so both take a reference year and restore it through
 * stampYear. clockStampTime checks nothing itself: pass it text that isValidClockStamp has
 * accepted.
 */
#include "clock/clock_stamp.h"

#include <algorithm>
#include <cstdint>

namespace morvik {

namespace {

// Where each field stands in the stamp.
constexpr std::size_t kYearAt = 0;
constexpr std::size_t kMonthAt = 2;
constexpr std::size_t kDayAt = 4;
constexpr std::size_t kHourAt = 6;
constexpr std::size_t kMinuteAt = 8;
constexpr std::size_t kSecondAt = 10;

void putTwoDigits(ClockStamp& stamp, std::size_t position, int value) {
    // Adding 100 before the second remainder keeps negative values within 0 to 99: 2026 gives "26"
    // and -1 gives "99".
    const int twoDigits = (value % 100 + 100) % 100;
    stamp[position] = static_cast<char>('0' + twoDigits / 10);
    stamp[position + 1] = static_cast<char>('0' + twoDigits % 10);
}

ClockStamp stampOf(const CivilTime& time) {
    ClockStamp stamp(kClockStampLength, ' ');
    putTwoDigits(stamp, kYearAt, time.year);
    putTwoDigits(stamp, kMonthAt, time.month);
    putTwoDigits(stamp, kDayAt, time.day);
    putTwoDigits(stamp, kHourAt, time.hour);
    putTwoDigits(stamp, kMinuteAt, time.minute);
    putTwoDigits(stamp, kSecondAt, time.second);
    return stamp;
}

int twoDigits(std::string_view stamp, std::size_t at) {
    return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0');
}

}  // namespace

ClockStamp buildClockStamp(Clock& clock) {
    const ClockReading reading = clock.now();
    // To the nearest second, then one second ahead: the TNC receives the
    // line a moment after the file runs. Working on the time value lets the
    // second carry into the minute, hour, day, month and year, and keeps
    // daylight-saving changes right.
    const std::int64_t roundedUp = reading.hundredths >= 50 ? 1 : 0;
    // A reading of 12:59:58 and 49 hundredths gives 12:59:59; with 50 hundredths it gives
    // 13:00:00.
    return stampOf(clock.toLocal(reading.seconds + roundedUp + 1));
}

ClockStamp clockStampText(std::chrono::local_seconds time) {
    using namespace std::chrono;
    // floor rounds towards the past, so a time before 1970 still leaves a time of day that is not
    // negative.
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return stampOf({static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                    static_cast<int>(unsigned{date.day()}), static_cast<int>(clock.hours().count()),
                    static_cast<int>(clock.minutes().count()),
                    static_cast<int>(clock.seconds().count())});
}

int stampYear(int shortYear, int referenceYear) {
    int year = referenceYear - referenceYear % 100 + shortYear;
    // With reference year 2026, 96 first becomes 2096, 70 years ahead, and so 1996. With 2099, 00
    // becomes 2000 and then 2100. A gap of exactly 50 stays in the reference year's century.
    if (year - referenceYear > 50) {
        year -= 100;
    } else if (referenceYear - year > 50) {
        year += 100;
    }
    return year;
}

bool isValidClockStamp(std::string_view stamp, int referenceYear) {
    // The length and digits come first, since twoDigits below indexes the text unchecked.
    if (stamp.size() != kClockStampLength ||
        !std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    using namespace std::chrono;
    const int month = twoDigits(stamp, kMonthAt);
    const int day = twoDigits(stamp, kDayAt);
    const int hour = twoDigits(stamp, kHourAt);
    const int minute = twoDigits(stamp, kMinuteAt);
    const int second = twoDigits(stamp, kSecondAt);
    const year_month_day date{year(stampYear(twoDigits(stamp, kYearAt), referenceYear)),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    const bool endOfDay = hour == 24 && minute == 0 && second <= 1;
    return date.ok() && (hour <= 23 || endOfDay) && minute <= 59 && second <= 60;
}

std::chrono::local_seconds clockStampTime(std::string_view stamp, int referenceYear) {
    using namespace std::chrono;
    const year_month_day date{year(stampYear(twoDigits(stamp, kYearAt), referenceYear)),
                              month(static_cast<unsigned>(twoDigits(stamp, kMonthAt))),
                              day(static_cast<unsigned>(twoDigits(stamp, kDayAt)))};
    // Adding durations does the carrying: hour 24 on 7 March gives midnight of 8 March.
    return local_days(date) + hours(twoDigits(stamp, kHourAt)) +
           minutes(twoDigits(stamp, kMinuteAt)) + seconds(twoDigits(stamp, kSecondAt));
}

}  // namespace morvik
