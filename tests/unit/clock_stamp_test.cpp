/*
 * Checks both directions between a clock reading and a twelve-digit stamp of year, month, day,
 * hour, minute and second, two digits each. buildClockStamp makes the stamp from a FakeClock,
 * clockStampTime and clockStampText turn stamps into local times and back, and isValidClockStamp
 * tells which stamps are accepted. As the stamp has no century, reading one takes a reference
 * year, and stampYear shows how that year settles the matter.
 */
#include "clock/clock_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "support/fake_clock.h"

namespace morvik {
namespace {

struct StampCase {
    int year, month, day, hour, minute, second, hundredths;
    const char* stamp;
};

// Shown by the stamp it should give: the same text on every run, where
// GoogleTest's bytes of the case would show the text's address, which
// differs between the run that lists the tests and the run of each.
void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.stamp << '@' << c.year << '-' << c.month << '-' << c.day << '_' << c.hour << ':'
         << c.minute << ':' << c.second << '.' << c.hundredths;
}

class ClockStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(ClockStampTest, BuildsStampFromOneReading) {
    const StampCase& c = GetParam();
    test::FakeClock clock(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(buildClockStamp(clock), c.stamp);
    // Date and time must come from a single reading. With two, midnight could fall between them
    // and join the old date to the new time.
    EXPECT_EQ(clock.reads, 1);
}

// The stamp lies one second after the reading, and one more from 50 hundredths on: 37.20 gives 38,
// 7.49 gives 08, 7.50 gives 09. So 10:59:59.70 becomes 11:00:01, and 23:59:58.99 on the last day
// of 1999 becomes midnight of the new year. 1996 and 2096 give the same digits.
INSTANTIATE_TEST_SUITE_P(Moments, ClockStampTest,
                         ::testing::Values(StampCase{1996, 3, 7, 14, 5, 37, 20, "960307140538"},
                                           StampCase{2024, 11, 30, 9, 41, 8, 62, "241130094110"},
                                           StampCase{2024, 11, 30, 7, 30, 7, 80,
                                                     "241130073009"},  // 50 and up go up
                                           StampCase{2024, 11, 30, 7, 30, 7, 50, "241130073009"},
                                           StampCase{2024, 11, 30, 7, 30, 7, 49, "241130073008"},
                                           StampCase{2024, 11, 30, 7, 30, 0, 0, "241130073001"},
                                           // The second carries through minute, hour, day, month
                                           // and year: never a seconds field "60" nor an hour "24".
                                           StampCase{2000, 1, 1, 10, 59, 59, 70, "000101110001"},
                                           StampCase{2000, 1, 1, 10, 59, 59, 0, "000101110000"},
                                           StampCase{1999, 12, 31, 23, 59, 59, 70, "000101000001"},
                                           StampCase{1999, 12, 31, 23, 59, 58, 99, "000101000000"},
                                           StampCase{2024, 2, 28, 23, 59, 59, 0, "240229000000"},
                                           StampCase{2023, 2, 28, 23, 59, 59, 0, "230301000000"},
                                           StampCase{2096, 3, 7, 14, 5, 37, 20, "960307140538"}));

using namespace std::chrono_literals;

TEST(ClockStampTimeTest, CarriesAndTakesTheNearestCentury) {
    using std::chrono::local_days;
    struct Case {
        const char* stamp;
        int referenceYear;
        std::chrono::local_seconds expected;
    };
    // Seconds of 60 and hour 24 are carried into real times: 14:05:60 is read as 14:06, and
    // 24:00:01 on 31 December 1999 as one second into 2000. The carry comes on top of the chosen
    // century, so "00" read near 1999 is 2000 and its last second 60 leads to 2001.
    const Case cases[] = {
        {"960307140538", 2026, local_days(std::chrono::year(1996) / 3 / 7) + 14h + 5min + 38s},
        {"960307140560", 2026, local_days(std::chrono::year(1996) / 3 / 7) + 14h + 6min},
        {"991231240001", 2026, local_days(std::chrono::year(2000) / 1 / 1) + 1s},
        {"001231235960", 1999, local_days(std::chrono::year(2001) / 1 / 1)},
        {"261223225900", 2026, local_days(std::chrono::year(2026) / 12 / 23) + 22h + 59min},
        {"000101000000", 2099, local_days(std::chrono::year(2100) / 1 / 1)},
        {"990101000000", 2100, local_days(std::chrono::year(2099) / 1 / 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clockStampTime(c.stamp, c.referenceYear), c.expected) << c.stamp;
    }
}

TEST(ClockStampTextTest, GivesTheStampOfALocalTime) {
    using std::chrono::local_days;
    EXPECT_EQ(clockStampText(local_days(std::chrono::year(2026) / 12 / 25) + 3h + 37s),
              "261225030037");
    EXPECT_EQ(clockStampText(local_days(std::chrono::year(1999) / 1 / 2) + 23h + 59min + 59s),
              "990102235959");
    // There and back does not give the same digits for a stamp with seconds 60: it returns in its
    // carried form, here as the first moment of the next year.
    EXPECT_EQ(clockStampText(clockStampTime("001231235960", 2026)), "010101000000");
    EXPECT_EQ(clockStampText(local_days(std::chrono::year(2000) / 2 / 29)), "000229000000");
}

TEST(StampYearTest, TakesTheCenturyNearestTheReferenceYear) {
    // 2100 is one year away from 2099 and 2000 is 99 away, so the year may lie after the reference
    // year and in another century.
    EXPECT_EQ(stampYear(0, 2099), 2100);
    EXPECT_EQ(stampYear(96, 2026), 1996);
    EXPECT_EQ(stampYear(99, 2100), 2099);
    EXPECT_EQ(stampYear(26, 2026), 2026);
    // 1976 and 2076 are both 50 years from 2026, and the later one is taken. For 77 the distances
    // are 49 and 51, so the next line goes back to 1977.
    EXPECT_EQ(stampYear(76, 2026), 2076);
    EXPECT_EQ(stampYear(77, 2026), 1977);
}

// The calendar in the century the year is read in, the end of the day as
// older versions wrote it (hour 24 at its first two seconds), a seconds
// field of 60; twelve digits and nothing else.
TEST(ClockStampValidityTest, AcceptsTheCalendarsDatesAndTheEndOfTheDay) {
    struct Case {
        const char* stamp;
        // Decides whether 29 February exists for year 00: near 2026 or 1960 it is 2000, a leap
        // year, but near 2099 it is 2100, which is not.
        int referenceYear;
        bool valid;
    };
    const Case cases[] = {
        {"960307140538", 2026, true},   {"960307140560", 2026, true},
        {"960307140561", 2026, false},  {"960307146000", 2026, false},
        {"960307240000", 2026, true},   {"960307240001", 2026, true},
        {"960307240002", 2026, false},  {"960307240100", 2026, false},
        {"960307250000", 2026, false},  {"960007140538", 2026, false},
        {"961307140538", 2026, false},  {"960300140538", 2026, false},
        {"960431140538", 2026, false},  {"960430140538", 2026, true},
        {"000229120000", 2026, true},   {"000229120000", 2099, false},
        {"000229120000", 1960, true},   {"960229120000", 2026, true},
        {"970229120000", 2026, false},  {"96030714053", 2026, false},
        {"9603071405380", 2026, false}, {"96030714053a", 2026, false},
        {"96 307140538", 2026, false},  {"", 2026, false},
    };
    for (const Case& c : cases) {
        // Seconds of 60 pass while minutes of 60 do not, and hour 24 passes at 24:00:00 and
        // 24:00:01 but not at 24:00:02 or 24:01:00. A blank in place of a leading zero is refused.
        EXPECT_EQ(isValidClockStamp(c.stamp, c.referenceYear), c.valid)
            << c.stamp << " in " << c.referenceYear;
    }
    EXPECT_EQ(kClockStampLength, std::string_view("960307140538").size());
}

}  // namespace
}  // namespace morvik
