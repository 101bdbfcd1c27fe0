// Whether a clock stamp names a moment during a run.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvik::test {

// The local time now, as 100-nanosecond ticks on the local clock.
inline std::int64_t localTicksNow() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    FILETIME ticks{};
    ::SystemTimeToFileTime(&local, &ticks);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32) |
                                     ticks.dwLowDateTime);
}

inline std::string stampOfTicks(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    const FILETIME time{static_cast<DWORD>(bits & 0xffffffffU), static_cast<DWORD>(bits >> 32)};
    SYSTEMTIME civil{};
    ::FileTimeToSystemTime(&time, &civil);
    char stamp[13] = {};
    std::snprintf(stamp, sizeof stamp, "%02u%02u%02u%02u%02u%02u", civil.wYear % 100U, civil.wMonth,
                  civil.wDay, civil.wHour, civil.wMinute, civil.wSecond);
    return stamp;
}

// True when the stamp is the local time of a whole second from `before` to
// two seconds after `after` (the stamp is the time read, to the nearest
// second, plus one).
inline bool stampWithin(const std::string& stamp, std::int64_t before, std::int64_t after) {
    constexpr std::int64_t kSecond = 10'000'000;
    const std::int64_t first = (before / kSecond) * kSecond;
    for (std::int64_t ticks = first; ticks <= after + 2 * kSecond; ticks += kSecond) {
        if (stampOfTicks(ticks) == stamp) {
            return true;
        }
    }
    return false;
}

}  // namespace morvik::test
