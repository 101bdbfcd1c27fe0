// The terminal behind a file descriptor: what it is, how wide, and its raw
// mode for reading single keys.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace morvik {

bool isTerminal(int fd);
// The columns of the terminal window; 80 when it cannot tell.
std::size_t terminalWidth(int fd);
// Drops the keys typed but not yet read.
void discardTypeAhead(int fd);

// While one of these lives, the terminal sends every key at once, without
// echo and without signals from the keyboard. The settings it found are put
// back when it ends, and also when SIGTERM, SIGHUP, SIGQUIT or SIGINT arrive
// meanwhile: the handler restores them, writes the farewell bytes (at most
// 15), and the signal then takes its usual course with the handler that was
// there before. SIGTSTP, SIGTTIN and SIGTTOU stop the program with the
// settings it found; continued in the foreground, it has the raw settings
// again. A signal ignored when it starts stays ignored. Only one may live at
// a time.
class RawMode {
  public:
    RawMode(int fd, int farewellFd, std::string_view farewell);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Puts the settings back now, early.
    void restore();

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace morvik
