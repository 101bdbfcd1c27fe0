// The wait for the moment at which the DAY line goes out, on Windows: on a
// high-resolution waitable timer where Windows has one (Windows 10 1803 and
// later), else on an ordinary one with the system timer at 1 ms
// (timeBeginPeriod) for the wait; the last stretch before the moment is
// spun on the system clock.
#pragma once

#include <windows.h>

#include <chrono>

#include "send/send_timing.h"

namespace morvik::send {

class MomentWait {
  public:
    enum class Timer { HighResolution, Ordinary, None };
    using ReadClock = Instant (*)();

    // now: the system clock the moment is on; stop: ends the wait (may be null).
    MomentWait(ReadClock now, HANDLE stop);
    ~MomentWait();
    MomentWait(const MomentWait&) = delete;
    MomentWait& operator=(const MomentWait&) = delete;

    // Returns at the moment, or at once when it has passed: true; false when
    // the stop event was set first. A clock set meanwhile is followed: the
    // timer never runs more than a short step without a look at the clock.
    bool until(Instant moment);

    [[nodiscard]] Timer timer() const { return timer_; }
    // How long before the moment the timer hands over to the spin.
    [[nodiscard]] std::chrono::microseconds spinTime() const;

  private:
    [[nodiscard]] bool stopped() const;

    ReadClock now_;
    HANDLE stop_;
    HANDLE handle_ = nullptr;
    Timer timer_ = Timer::None;
};

}  // namespace morvik::send
