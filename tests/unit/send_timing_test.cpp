#include "send/send_timing.h"

#include <gtest/gtest.h>

#include <chrono>

#include "clock/clock_stamp.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

TEST(SendTimingTest, StampsZonesAndAgesAsTheReportShowsThem) {
    using std::chrono::local_days;
    EXPECT_EQ(timeOfDayText(clockStampTime("960307140560", 2026)), "14:06:00");
    struct Zone {
        std::chrono::seconds offset;
        const char* text;
    };
    for (const Zone& z :
         {Zone{0s, "UTC+00:00"}, Zone{3h, "UTC+03:00"}, Zone{-9h - 30min, "UTC-09:30"},
          Zone{5h + 45min, "UTC+05:45"}, Zone{14h, "UTC+14:00"}}) {
        EXPECT_EQ(zoneText(z.offset), z.text);
    }
    struct Age {
        std::chrono::nanoseconds age;
        std::chrono::nanoseconds limit;
        const char* text;
    };
    for (const Age& a : {Age{10500ms, 10s, "more than 10 seconds"}, Age{11s, 10s, "11 seconds"},
                         Age{61s, 1min, "more than 1 minute"}, Age{120s, 1min, "2 minutes"},
                         Age{25h, 1min, "1 day"}}) {
        EXPECT_EQ(beyondText(a.age, a.limit), a.text);
    }
}

TEST(SendTimingTest, AFilesTimeMatchesTheStampItWasWrittenFor) {
    const Instant stampAt = sys_days(std::chrono::year(2026) / 12 / 25) + 3h + 37s;
    struct Case {
        Instant modified;
        bool matches;
    };
    const Case cases[] = {
        {stampAt - 1s, true},
        {stampAt - 1s - 2999ms, true},
        {stampAt - 1s + 2999ms, true},
        {stampAt - 1s - 3001ms, false},
        {stampAt - 1s + 3001ms, false},
        // Whole hours or quarter hours apart are no zone of their own.
        {stampAt - 3h - 1s, false},
        {stampAt - 15min - 1s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileTimeMatches(stampAt, c.modified), c.matches)
            << std::chrono::duration<double>(stampAt - c.modified).count();
    }
}

}  // namespace
}  // namespace morvik::send
