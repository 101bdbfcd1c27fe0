/*
 * Checks that buildClockStamp turns one clock reading into twelve digits, two each for year,
 * month, day, hour, minute and second. The stamp runs ahead of the reading: hundredths are rounded
 * to the nearest second and one more second is added. Each table row sets a fake clock and gives
 * the stamp expected from it.
 */
#include "clock/clock_stamp.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace morvik {
namespace {

// Rows fill these fields by position, so their order must match the table below.
struct StampCase {
    int year, month, day, hour, minute, second, hundredths;
    const char* stamp;
};

class ClockStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(ClockStampTest, BuildsStampFromOneReading) {
    const StampCase& c = GetParam();
    test::FakeClock clock(c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(buildClockStamp(clock), c.stamp);
    // A second reading could fall after a tick and mix fields from two moments.
    EXPECT_EQ(clock.reads, 1);
}

// For 9:41:08.62 the seconds round to 9 and one more makes 10, hence 094110; 14:05:37.20 rounds
// down to 37 and gives 38. The last row shows that the century is dropped: 2096 yields the same
// stamp as 1996.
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

}  // namespace
}  // namespace morvik
