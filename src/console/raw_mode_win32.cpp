#include "console/raw_mode_win32.h"

namespace morvik {

namespace {

// Keys arrive one by one as key events: no line editing, no echo, Ctrl-C as
// a key, no escape sequences for the cursor keys, no mouse events.
constexpr DWORD kCookedInput = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                               ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT;
// A new size of the screen buffer arrives as an event, so that the line
// display can follow it.
constexpr DWORD kRawInput = ENABLE_WINDOW_INPUT;
// The line display counts on text that wraps as soon as the last column is
// written, which terminal processing would delay.
constexpr DWORD kScreenOn = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD kScreenOff = ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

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

// What SignalFarewell puts back; set before its handler is installed.
HANDLE farewellScreen = nullptr;
WORD farewellAttributes = 0;

BOOL WINAPI putColourBack(DWORD /*type*/) {
    ::SetConsoleTextAttribute(farewellScreen, farewellAttributes);
    return FALSE;  // the usual course
}

}  // namespace

SignalFarewell::SignalFarewell(HANDLE screen, WORD attributes) {
    farewellScreen = screen;
    farewellAttributes = attributes;
    active_ = ::SetConsoleCtrlHandler(putColourBack, TRUE) != 0;
}

SignalFarewell::~SignalFarewell() {
    if (active_) {
        ::SetConsoleCtrlHandler(putColourBack, FALSE);
    }
}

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

RawMode::RawMode(HANDLE input, HANDLE screen) : input_(input), screen_(screen) {
    if (::GetConsoleMode(input_, &savedInput_)) {
        inputSet_ = ::SetConsoleMode(input_, (savedInput_ & ~kCookedInput) | kRawInput) != 0;
    }
    if (screen_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(screen_, &savedScreen_)) {
        screenSet_ = ::SetConsoleMode(screen_, (savedScreen_ | kScreenOn) & ~kScreenOff) != 0;
    }
}

RawMode::~RawMode() {
    restore();
}

void RawMode::restore() {
    if (inputSet_) {
        ::SetConsoleMode(input_, savedInput_);
        inputSet_ = false;
    }
    if (screenSet_) {
        ::SetConsoleMode(screen_, savedScreen_);
        screenSet_ = false;
    }
    breakWatch_.stop();
}

}  // namespace morvik
