// The system clock on Windows: the system time and the time zone that
// Windows is set to (the one its own clock shows).
#include <windows.h>

#include <cstdint>
#include <memory>

#include "clock/clock.h"
#include "clock/system_time_win32.h"

namespace morvik {

namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerHundredth = kTicksPerSecond / 100;
constexpr std::int64_t kEpochTicks = 116'444'736'000'000'000;  // 1970-01-01

std::int64_t ticksOf(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks);
}

FILETIME fileTimeOf(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(bits & 0xffff'ffffU), static_cast<DWORD>(bits >> 32)};
}

CivilTime civilOf(const SYSTEMTIME& time) {
    return CivilTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

class Win32Clock : public Clock {
  public:
    ClockReading now() override {
        const FILETIME now = preciseSystemTime();
        const std::int64_t sinceEpoch = ticksOf(now) - kEpochTicks;
        std::int64_t seconds = sinceEpoch / kTicksPerSecond;
        std::int64_t rest = sinceEpoch % kTicksPerSecond;
        if (rest < 0) {
            --seconds;
            rest += kTicksPerSecond;
        }
        return ClockReading{seconds, static_cast<int>(rest / kTicksPerHundredth)};
    }

    CivilTime toLocal(std::int64_t seconds) override {
        const FILETIME moment = fileTimeOf(seconds * kTicksPerSecond + kEpochTicks);
        SYSTEMTIME universal{};
        if (!::FileTimeToSystemTime(&moment, &universal)) {
            return CivilTime{1970, 1, 1, 0, 0, 0};
        }
        // The rules of the time zone for that date, daylight saving time
        // included. Without a time zone the universal time stands.
        SYSTEMTIME local{};
        if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
            return civilOf(universal);
        }
        return civilOf(local);
    }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
    return std::make_unique<Win32Clock>();
}

}  // namespace morvik
