#include "send/stop_request_win32.h"

#include <atomic>

namespace morvik::send {

namespace {

// The handler runs on a thread of its own that Windows starts.
std::atomic<HANDLE> stopEvent{nullptr};
std::atomic<bool> stopAsked{false};

BOOL WINAPI onControlEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            stopAsked = true;
            if (HANDLE handle = stopEvent.load(); handle != nullptr) {
                ::SetEvent(handle);
            }
            if (event == CTRL_CLOSE_EVENT) {
                // Windows ends the program once this returns: the main
                // thread gets a moment to give the port back first.
                ::Sleep(500);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

StopRequest::StopRequest() {
    stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onControlEvent, TRUE);
}

StopRequest::~StopRequest() {
    ::SetConsoleCtrlHandler(onControlEvent, FALSE);
    if (HANDLE handle = stopEvent.exchange(nullptr); handle != nullptr) {
        ::CloseHandle(handle);
    }
}

HANDLE StopRequest::event() const {
    return stopEvent.load();
}

bool StopRequest::requested() const {
    return stopAsked.load();
}

}  // namespace morvik::send
