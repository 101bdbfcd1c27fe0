#include "console/console_break_win32.h"

namespace morvik {

namespace {

// One event for the whole run, never closed: a handler thread that comes
// late still finds it.
HANDLE breakEvent() {
    static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onControlEvent(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        ::SetEvent(breakEvent());
        return TRUE;
    }
    return FALSE;  // closing the console, logging off: the usual course
}

}  // namespace

BreakWatch::BreakWatch() {
    HANDLE event = breakEvent();
    if (event != nullptr) {
        ::ResetEvent(event);
        active_ = ::SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
    }
}

BreakWatch::~BreakWatch() {
    stop();
}

HANDLE BreakWatch::event() const {
    return breakEvent();
}

void BreakWatch::stop() {
    if (active_) {
        ::SetConsoleCtrlHandler(onControlEvent, FALSE);
        active_ = false;
    }
}

}  // namespace morvik
