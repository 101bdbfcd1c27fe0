// The wait for the moment on Windows: never before it, at once for one
// that has passed, and not at all once a stop was asked for. How close to
// the moment it ends is measured under wine by bench/ and checked by the
// end-to-end test, not here.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "send/moment_wait_win32.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;

Instant systemNow() {
    return std::chrono::system_clock::now();
}

class Event {
  public:
    Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { ::CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    [[nodiscard]] HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_;
};

TEST(MomentWaitWin32Test, EndsNotBeforeTheMomentAndAtOnceForOneThatHasPassed) {
    Event stop;
    MomentWait wait(&systemNow, stop.handle());
    EXPECT_NE(wait.timer(), MomentWait::Timer::None);
    const char* const kind =
        wait.timer() == MomentWait::Timer::HighResolution ? "high-resolution" : "ordinary";
    ::testing::Test::RecordProperty("timer", kind);
    std::printf("the wait's timer: %s, spin %lld us\n", kind,
                static_cast<long long>(wait.spinTime().count()));

    for (const auto ahead : {0ms, 3ms, 40ms, 250ms}) {
        const Instant moment = systemNow() + ahead;
        EXPECT_TRUE(wait.until(moment)) << ahead.count();
        EXPECT_GE(systemNow(), moment) << ahead.count();
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait.until(systemNow() - 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(MomentWaitWin32Test, AStopEndsTheWaitFalse) {
    Event stop;
    MomentWait wait(&systemNow, stop.handle());
    ::SetEvent(stop.handle());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait.until(systemNow() + 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(MomentWaitWin32Test, AStopDuringTheWaitEndsItEarly) {
    Event stop;
    MomentWait wait(&systemNow, stop.handle());
    HANDLE handle = stop.handle();
    HANDLE setter = ::CreateThread(
        nullptr, 0,
        [](LPVOID event) -> DWORD {
            ::Sleep(100);
            ::SetEvent(static_cast<HANDLE>(event));
            return 0;
        },
        handle, 0, nullptr);
    ASSERT_NE(setter, nullptr);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait.until(systemNow() + 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    ::WaitForSingleObject(setter, INFINITE);
    ::CloseHandle(setter);
}

}  // namespace
}  // namespace morvik::send
