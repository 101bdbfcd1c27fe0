// The system clock, injected so that the stamp can be tested at any moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace morvik {

// A moment on the system clock (UTC), as morvik-send plans and times its line.
using Instant = std::chrono::system_clock::time_point;

struct ClockReading {
    std::int64_t seconds;  // since 1970-01-01 00:00:00 UTC
    int hundredths;        // 0 to 99
};

struct CivilTime {
    int year;
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;
    int minute;
    int second;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual ClockReading now() = 0;
    // The local date and time of a moment.
    virtual CivilTime toLocal(std::int64_t seconds) = 0;
};

// The platform's clock, made by the edge file.
std::unique_ptr<Clock> makeSystemClock();

}  // namespace morvik
