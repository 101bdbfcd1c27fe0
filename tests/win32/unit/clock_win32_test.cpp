// The system clock on Windows, against the system's own idea of the time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "clock/clock.h"

namespace morvik {
namespace {

std::int64_t unixSecondsNow() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return static_cast<std::int64_t>(ticks.QuadPart / 10'000'000ULL) - 11'644'473'600LL;
}

CivilTime civilOf(const SYSTEMTIME& time) {
    return CivilTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

bool operator==(const CivilTime& a, const CivilTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

TEST(ClockWin32Test, NowIsTheSystemTimeSinceNineteenSeventy) {
    const auto clock = makeSystemClock();
    const std::int64_t before = unixSecondsNow();
    const ClockReading reading = clock->now();
    const std::int64_t after = unixSecondsNow();
    EXPECT_GE(reading.seconds, before);
    EXPECT_LE(reading.seconds, after);
    EXPECT_GE(reading.hundredths, 0);
    EXPECT_LE(reading.hundredths, 99);
}

TEST(ClockWin32Test, LocalTimeIsWhatTheSystemClockShows) {
    const auto clock = makeSystemClock();
    // Between two readings of the local time the second may change: then the
    // moment between them shows one of the two.
    SYSTEMTIME before{};
    SYSTEMTIME after{};
    ::GetLocalTime(&before);
    const ClockReading reading = clock->now();
    ::GetLocalTime(&after);
    const CivilTime local = clock->toLocal(reading.seconds);
    EXPECT_TRUE(local == civilOf(before) || local == civilOf(after))
        << local.year << "-" << local.month << "-" << local.day << " " << local.hour << ":"
        << local.minute << ":" << local.second;
}

TEST(ClockWin32Test, MomentsBreakDownIntoTheirDays) {
    const auto clock = makeSystemClock();
    // 2000-01-01 12:00:00 UTC is the 1st or the 2nd of January 2000 in
    // every time zone, from twelve hours behind to fourteen ahead.
    const CivilTime noon = clock->toLocal(946'728'000);
    EXPECT_EQ(noon.year, 2000);
    EXPECT_EQ(noon.month, 1);
    EXPECT_TRUE(noon.day == 1 || noon.day == 2) << noon.day;
    // One second later is one second later, whatever the zone.
    const CivilTime next = clock->toLocal(946'728'001);
    EXPECT_EQ((next.second + 60 - noon.second) % 60, 1);
}

}  // namespace
}  // namespace morvik
