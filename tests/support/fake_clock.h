// A clock for tests: a fixed moment, broken down as UTC.
#pragma once

#include <cstdint>

#include "clock/clock.h"

namespace morvik::test {

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Counts years from March, so that a leap day comes last; January and February belong to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era
    // -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
    // 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

class FakeClock : public Clock {
  public:
    FakeClock(int year, int month, int day, int hour, int minute, int second, int hundredths) {
        set(year, month, day, hour, minute, second, hundredths);
    }

    void set(int year, int month, int day, int hour, int minute, int second, int hundredths) {
        reading_.seconds =
            daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
        reading_.hundredths = hundredths;
    }

    // Time stands still between calls to set; reads lets a test count how often the clock was
    // asked.
    ClockReading now() override {
        ++reads;
        return reading_;
    }

    CivilTime toLocal(std::int64_t seconds) override {
        std::int64_t days = seconds / 86400;
        std::int64_t rest = seconds % 86400;
        // The remainder of a negative number is negative: -1 gives day 0 and rest -1, corrected to
        // day -1 and rest 86399, which is 1969-12-31 23:59:59.
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Civil date from days, the inverse of daysFromCivil.
        const std::int64_t z = days + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Months count from March as 0, so 10 and 11 are January and February of the next civil
        // year, hence the 1 added to y below.
        const std::int64_t mp = (5 * doy + 2) / 153;
        const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        const auto y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
        return CivilTime{y,
                         m,
                         d,
                         static_cast<int>(rest / 3600),
                         static_cast<int>(rest % 3600 / 60),
                         static_cast<int>(rest % 60)};
    }

    int reads = 0;

  private:
    ClockReading reading_{};
};

}  // namespace morvik::test
