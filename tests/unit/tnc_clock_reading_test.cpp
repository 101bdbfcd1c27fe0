/*
 * Checks which lines readTncClock takes for a clock and what time it makes of them. There are
 * three outcomes: a time, a clock that says it was never set, and no value for a line that is
 * neither. Each has its own test, and the reference year passed in settles the century of a
 * two-digit year.
 */
#include "tnc/tnc_clock_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvik::send {
namespace {

using namespace std::chrono;

local_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return local_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

// A two-digit year falls in the century that brings it nearest to the reference year: 99 is 1999
// seen from 2030, 31 years off rather than 69, and 2099 seen from 2080. A four-digit year stands
// as written, even against a reference of 1950. The command's name may come first, in either case
// and shortened as far as DA, and blanks around the line do not matter.
TEST(TncClockReadingTest, ReadsEachDocumentedForm) {
    struct Case {
        const char* line;
        int referenceYear;
        local_seconds time;
    };
    const Case cases[] = {
        {"DAYTIME 03-Mar-16 18:05:45", 2026, at(2016, 3, 3, 18, 5, 45)},
        {"03-Mar-16 18:05:45", 2026, at(2016, 3, 3, 18, 5, 45)},
        {"DAYTIME 08-Jul-86 06:57:33", 2026, at(1986, 7, 8, 6, 57, 33)},
        {"DAYTIME 08-Jul-86 06:57:33", 1990, at(1986, 7, 8, 6, 57, 33)},
        {"daytime 25-DEC-26 03:10:05", 2026, at(2026, 12, 25, 3, 10, 5)},
        {"12/25/2026 03:10:05", 2026, at(2026, 12, 25, 3, 10, 5)},
        {"DAYTIME 12/25/2026 03:10:05", 1950, at(2026, 12, 25, 3, 10, 5)},
        {"DAY 12/25/2026 03:10:05", 2026, at(2026, 12, 25, 3, 10, 5)},
        {"DA 01/01/2027 00:00:00", 2026, at(2027, 1, 1, 0, 0, 0)},
        {"  DAYTIME  31-Dec-99 23:59:59  ", 2080, at(2099, 12, 31, 23, 59, 59)},
        {"31-Dec-99 23:59:59", 2030, at(1999, 12, 31, 23, 59, 59)},
        {"02/29/2024 12:00:00", 2024, at(2024, 2, 29, 12, 0, 0)},
        {"02/29/2000 12:00:00", 2000, at(2000, 2, 29, 12, 0, 0)},
        {"29-Feb-00 12:00:00", 2010, at(2000, 2, 29, 12, 0, 0)},
    };
    for (const Case& c : cases) {
        const std::optional<TncClockReading> reading = readTncClock(c.line, c.referenceYear);
        ASSERT_TRUE(reading.has_value()) << c.line;
        EXPECT_TRUE(reading->set) << c.line;
        EXPECT_EQ(reading->time, c.time) << c.line;
    }
}

// Day 00 of January 2000 is no real date but marks a clock that has run since power-on without
// being set, so its time of day may be anything. Such a line still gives a value, with set false,
// so that callers can tell it from an unreadable one.
TEST(TncClockReadingTest, AClockNeverSet) {
    for (const char* line :
         {"?clock not set", "?Clock not set", " ?clock not set ", "01/00/2000 00:00:00",
          "DAYTIME 01/00/2000 00:00:00", "01/00/2000 00:05:13"}) {
        const std::optional<TncClockReading> reading = readTncClock(line, 2026);
        ASSERT_TRUE(reading.has_value()) << line;
        EXPECT_FALSE(reading->set) << line;
    }
}

TEST(TncClockReadingTest, RefusesWhatNamesNoDateOrTime) {
    struct Case {
        const char* line;
        int referenceYear;
    };
    // Besides impossible dates and times, these pin how strict the form is: two digits for day,
    // month, hour, minute and second, the year's length tied to the form, and nothing after the
    // time. Day 00 is refused outside January 2000. A year 00 seen from 2090 is 2100, which has no
    // 29 February, although the same line is good seen from 2010.
    const Case cases[] = {
        {"02/29/2100 12:00:00", 2100},  // not a leap year
        {"02/29/1900 12:00:00", 1900},
        {"02/29/2026 12:00:00", 2026},
        {"29-Feb-00 12:00:00", 2090},  // 2100 there
        {"31-Apr-26 12:00:00", 2026},
        {"00/10/2026 12:00:00", 2026},
        {"13/10/2026 12:00:00", 2026},
        {"12/32/2026 12:00:00", 2026},
        {"12/25/2026 24:00:00", 2026},
        {"12/25/2026 23:60:00", 2026},
        {"12/25/2026 23:59:60", 2026},
        {"02/00/2000 00:00:00", 2026},
        {"01/00/2001 00:00:00", 2026},
        {"03-Mrz-16 18:05:45", 2026},
        {"3-Mar-16 18:05:45", 2026},
        {"03-Mar-2016 18:05:45", 2026},
        {"12/25/26 03:10:05", 2026},
        {"12-25-2026 03:10:05", 2026},
        {"12/25/2026 3:10:05", 2026},
        {"12/25/2026 03:10", 2026},
        {"12/25/2026 03:10:05 PM", 2026},
        {"12/25/202603:10:05", 2026},
        {"DAYTIMER 12/25/2026 03:10:05", 2026},
        {"D 12/25/2026 03:10:05", 2026},
        {"TIME 12/25/2026 03:10:05", 2026},
        {"DAYTIME", 2026},
        {"", 2026},
        {"EH?", 2026},
        {"?bad", 2026},
        {"clock not set", 2026},
        {"DAYTIME 12/25/2026\x1b 03:10:05", 2026},
    };
    // No value at all is expected, which differs from a value with set false.
    for (const Case& c : cases) {
        EXPECT_FALSE(readTncClock(c.line, c.referenceYear).has_value()) << c.line;
    }
}

}  // namespace
}  // namespace morvik::send
