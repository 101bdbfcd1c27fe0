#include "send/moment_wait_win32.h"

#include <timeapi.h>

#include <algorithm>
#include <array>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace morvik::send {

namespace {

// The longest step of the timer between two looks at the clock.
constexpr std::chrono::milliseconds kLongestStep{200};

}  // namespace

MomentWait::MomentWait(ReadClock now, HANDLE stop) : now_(now), stop_(stop) {
    // Windows before 10 1803 (and wine) may refuse the flag; an ordinary
    // timer is as good with the timer period at 1 ms and a longer spin.
    handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                       TIMER_ALL_ACCESS);
    if (handle_ != nullptr) {
        timer_ = Timer::HighResolution;
        return;
    }
    handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (handle_ != nullptr) {
        timer_ = Timer::Ordinary;
        ::timeBeginPeriod(1);
    }
}

MomentWait::~MomentWait() {
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
    }
    if (timer_ == Timer::Ordinary) {
        ::timeEndPeriod(1);
    }
}

std::chrono::microseconds MomentWait::spinTime() const {
    switch (timer_) {
        case Timer::HighResolution:
            return std::chrono::microseconds(1500);
        case Timer::Ordinary:
            return std::chrono::microseconds(3000);
        case Timer::None:
            break;
    }
    return std::chrono::microseconds(20000);
}

bool MomentWait::stopped() const {
    return stop_ != nullptr && ::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0;
}

bool MomentWait::until(Instant moment) {
    using namespace std::chrono;
    const microseconds spin = spinTime();
    for (;;) {
        if (stopped()) {
            return false;
        }
        const auto left = duration_cast<microseconds>(moment - now_());
        if (left <= microseconds(0)) {
            return true;
        }
        if (left <= spin) {
            break;
        }
        const auto step = std::min(duration_cast<microseconds>(kLongestStep), left - spin);
        const std::array<HANDLE, 2> events{handle_, stop_};
        if (handle_ != nullptr) {
            // Relative, in 100-nanosecond units.
            LARGE_INTEGER due{};
            due.QuadPart = -static_cast<LONGLONG>(step.count()) * 10;
            if (::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE) != 0) {
                ::WaitForMultipleObjects(stop_ != nullptr ? 2 : 1, events.data(), FALSE, INFINITE);
                continue;
            }
        }
        // No timer to be had: the coarse wait of the stop event alone.
        const auto milliseconds =
            static_cast<DWORD>(duration_cast<std::chrono::milliseconds>(step).count());
        if (stop_ != nullptr) {
            ::WaitForSingleObject(stop_, milliseconds);
        } else {
            ::Sleep(milliseconds);
        }
    }
    while (now_() < moment) {
        if (stopped()) {
            return false;
        }
        ::YieldProcessor();
    }
    return true;
}

}  // namespace morvik::send
