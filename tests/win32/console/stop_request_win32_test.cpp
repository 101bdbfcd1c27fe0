// morvik-send's stop on the real console: Ctrl-C and Ctrl-Break, as the
// console sends them to the programs attached to it, set the stop event.
// Wine's console cannot send them (GenerateConsoleCtrlEvent fails there):
// under wine the test skips, and Ctrl-C typed on the terminal is tested
// with the real program by wine_send_test.sh.
#include <windows.h>

#include <gtest/gtest.h>

#include "send/stop_request_win32.h"

namespace morvik::send {
namespace {

TEST(StopRequestWin32Test, CtrlCAndCtrlBreakSetTheStopEvent) {
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        const StopRequest stop;
        ASSERT_NE(stop.event(), nullptr);
        EXPECT_EQ(::WaitForSingleObject(stop.event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        if (::GenerateConsoleCtrlEvent(event, 0) == 0) {
            GTEST_SKIP() << "this console sends no control events (Windows error "
                         << ::GetLastError() << ")";
        }
        EXPECT_EQ(::WaitForSingleObject(stop.event(), 10'000), WAIT_OBJECT_0) << event;
        EXPECT_TRUE(stop.requested()) << event;
    }
}

}  // namespace
}  // namespace morvik::send
