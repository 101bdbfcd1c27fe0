// The system clock on POSIX: the real-time clock and the local time zone
// (TZ, or /etc/localtime).
#include <ctime>
#include <memory>

#include "clock/clock.h"

namespace morvik {

namespace {

class PosixClock : public Clock {
  public:
    ClockReading now() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return ClockReading{static_cast<std::int64_t>(now.tv_sec),
                            static_cast<int>(now.tv_nsec / 10'000'000)};
    }

    CivilTime toLocal(std::int64_t seconds) override {
        const auto moment = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&moment, &local);
        return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
    }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
    return std::make_unique<PosixClock>();
}

}  // namespace morvik
