// The console's raw mode while a line is typed or a key is awaited: its
// input and screen modes, and Ctrl-C and Ctrl-Break as the console's control
// handler sees them.
#pragma once

#include <windows.h>

namespace morvik {

// While one of these lives, Ctrl-C, Ctrl-Break and the closing of the
// console (the console's control signals) put these text attributes back
// on the screen, then take their usual course.
// So the console gets its own colour back however the run ends. The usual
// course is the end of the process, unless a handler installed later keeps
// it, as BreakWatch does while a line is typed. Only one may live at a time.
class SignalFarewell {
  public:
    SignalFarewell(HANDLE screen, WORD attributes);
    ~SignalFarewell();
    SignalFarewell(const SignalFarewell&) = delete;
    SignalFarewell& operator=(const SignalFarewell&) = delete;

  private:
    bool active_ = false;
};

// While one of these lives, Ctrl-C and Ctrl-Break no longer end the process:
// they signal the event, which a key reader waits for beside the keyboard.
// The handler is removed when it ends. Only one may live at a time.
class BreakWatch {
  public:
    BreakWatch();
    ~BreakWatch();
    BreakWatch(const BreakWatch&) = delete;
    BreakWatch& operator=(const BreakWatch&) = delete;

    // Signalled once the break key has come; a waitable handle.
    [[nodiscard]] HANDLE event() const;
    // Removes the handler now, early.
    void stop();

  private:
    bool active_ = false;
};

// While one of these lives, the console hands over every key as a key event,
// without echo and without its own line editing; the screen writes plain
// text and wraps at the right margin at once; and the break key comes to
// this program (BreakWatch). The modes it found are put back when it ends,
// however the reading ends.
class RawMode {
  public:
    // screen: where the line being typed is shown; INVALID_HANDLE_VALUE
    // when nothing is shown.
    RawMode(HANDLE input, HANDLE screen);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    [[nodiscard]] HANDLE breakEvent() const { return breakWatch_.event(); }
    // Puts the modes back now, early.
    void restore();

  private:
    HANDLE input_;
    HANDLE screen_;
    DWORD savedInput_ = 0;
    DWORD savedScreen_ = 0;
    bool inputSet_ = false;
    bool screenSet_ = false;
    BreakWatch breakWatch_;
};

}  // namespace morvik
