/*
 * Reads one line of text as a clock, trying the two date forms in turn. The small readers each
 * take their piece off the front of a view and return false at the first mismatch, so a chain of
 * && stops there. The result has three cases callers must tell apart: nothing for a line that is
 * no clock, a reading with `set` false, and a reading with a time.
 */
#include "tnc/tnc_clock_reading.h"

#include <array>
#include <cstddef>

#include "clock/clock_stamp.h"
#include "text/answer_text.h"

namespace morvik::send {

namespace {

// The line without a leading clock command word and its blanks.
std::string_view withoutCommandWord(std::string_view line) {
    static constexpr std::string_view kWord = "DAYTIME";
    const std::size_t end = line.find(' ');
    // The word may be cut to two letters or more: for "DAY 03-Mar-16 18:05:45" end is 3, and "DAY"
    // is compared with the first three letters of the full word. A line that starts with its date
    // comes back unchanged, as "03-Mar-16" and "12/25/2026" are longer than seven characters.
    if (end == std::string_view::npos || end < 2 || end > kWord.size() ||
        !equalIgnoringCase(line.substr(0, end), kWord.substr(0, end))) {
        return line;
    }
    return withoutBlanks(line.substr(end));
}

// Reads `count` digits at the front of text into value and moves past them.
bool takeNumber(std::string_view& text, std::size_t count, int& value) {
    // Exactly `count` digits are taken, and the view moves only on success. From "2026" a count of
    // 2 takes 20 and leaves "26", which the separator expected next then refuses.
    if (text.size() < count) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

bool take(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// A three-letter English month name, in any case: 1 to 12.
bool takeMonthName(std::string_view& text, int& month) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // Only three letters are taken, so "March" leaves "ch" and fails at the '-' that must
        // follow.
        if (equalIgnoringCase(text.substr(0, 3), kMonths[i])) {
            month = static_cast<int>(i) + 1;
            text.remove_prefix(3);
            return true;
        }
    }
    return false;
}

// The numbers as they stand in the text, not yet checked: a month may be 99 here. readTncClock
// tests the ranges.
struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// " hh:mm:ss" to the end of the text.
bool takeTime(std::string_view text, Fields& fields) {
    if (!take(text, ' ')) {
        return false;
    }
    text = withoutBlanks(text);
    // Nothing may follow the seconds, so a line with more text after the time is no clock.
    return takeNumber(text, 2, fields.hour) && take(text, ':') &&
           takeNumber(text, 2, fields.minute) && take(text, ':') &&
           takeNumber(text, 2, fields.second) && text.empty();
}

// "03-Mar-16 18:05:45"
bool readDayMonthYear(std::string_view text, int referenceYear, Fields& fields) {
    int shortYear = 0;
    if (!(takeNumber(text, 2, fields.day) && take(text, '-') && takeMonthName(text, fields.month) &&
          take(text, '-') && takeNumber(text, 2, shortYear) && takeTime(text, fields))) {
        return false;
    }
    fields.year = stampYear(shortYear, referenceYear);  // two digits read as a stamp's are
    return true;
}

// "12/25/2026 03:10:05"
bool readMonthDayYear(std::string_view text, Fields& fields) {
    return takeNumber(text, 2, fields.month) && take(text, '/') &&
           takeNumber(text, 2, fields.day) && take(text, '/') && takeNumber(text, 4, fields.year) &&
           takeTime(text, fields);
}

}  // namespace

std::optional<TncClockReading> readTncClock(std::string_view line, int referenceYear) {
    using namespace std::chrono;
    line = withoutBlanks(line);
    if (equalIgnoringCase(line, "?clock not set")) {
        return TncClockReading{};
    }
    const std::string_view value = withoutCommandWord(line);
    Fields fields;
    const bool monthDayYear = readMonthDayYear(value, fields);
    // The failed first try may have left numbers behind: "03-Mar-16" puts 3 into month before the
    // '/' is missed. That does no harm, as a successful second try sets all six fields.
    if (!monthDayYear && !readDayMonthYear(value, referenceYear, fields)) {
        return std::nullopt;
    }
    // This must be tested here, because the sum below would take an hour of 25 without complaint
    // and move into the next day.
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) {
        return std::nullopt;
    }
    // A fresh clock starts at the day before 1 January 2000 and counts on.
    if (monthDayYear && fields.year == 2000 && fields.month == 1 && fields.day == 0) {
        // This has to come before the test of the date, which would refuse day 0 and make an unset
        // clock look like no clock at all.
        return TncClockReading{};
    }
    const year_month_day date{year(fields.year), month(static_cast<unsigned>(fields.month)),
                              day(static_cast<unsigned>(fields.day))};
    // Without this, 02/30/2026 would turn into 2 March in the conversion to days.
    if (!date.ok()) {
        return std::nullopt;
    }
    return TncClockReading{true, local_days(date) + hours(fields.hour) + minutes(fields.minute) +
                                     seconds(fields.second)};
}

}  // namespace morvik::send
