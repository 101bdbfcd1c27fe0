// The terminal's raw mode for reading single keys, and the signals that must
// not leave the terminal raw.
#pragma once

#include <termios.h>

#include <string_view>

namespace morvik {

// While one of these lives, SIGTERM, SIGHUP, SIGQUIT and SIGINT write the
// farewell bytes (at most 15) to fd, then take their usual course.
// So the terminal gets its own colour back however the run ends. The handler
// that was there before still runs; a signal ignored when it starts stays
// ignored. Only one may live at a time.
class SignalFarewell {
  public:
    SignalFarewell(int fd, std::string_view farewell);
    ~SignalFarewell();
    SignalFarewell(const SignalFarewell&) = delete;
    SignalFarewell& operator=(const SignalFarewell&) = delete;
};

// While one of these lives, the terminal sends every key at once, without
// echo and without signals from the keyboard.
// The settings it found come back when it ends and on SIGTERM, SIGHUP,
// SIGQUIT or SIGINT, so no end of the run leaves the terminal raw. On such a
// signal the handler also writes the farewell of a living SignalFarewell;
// then the signal takes its usual course with the handler that was there
// before. SIGTSTP, SIGTTIN and SIGTTOU stop the program with the settings it
// found; continued in the foreground, it has the raw settings again. A
// signal ignored when it starts stays ignored. Only one may live at a time.
class RawMode {
  public:
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Puts the settings back now, early.
    void restore();

    // While this lives, a change of the window's size (SIGWINCH) makes this
    // descriptor readable; -1 when it cannot be watched.
    [[nodiscard]] static int resizeNotices();
    // Reads the notices that came: true when the window has changed since
    // the last call.
    static bool takeResize();

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace morvik
