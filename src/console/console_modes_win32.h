// The console's modes while a line is typed or a key is awaited.
#pragma once

#include <windows.h>

#include "console/console_break_win32.h"

namespace morvik {

// While one of these lives, the console hands over every key as a key event,
// without echo and without its own line editing; the screen writes plain
// text and wraps at the right margin at once; and the break key comes to
// this program (BreakWatch). The modes it found are put back when it ends,
// however the reading ends.
class RawConsole {
  public:
    // screen: where the line being typed is shown; INVALID_HANDLE_VALUE
    // when nothing is shown.
    RawConsole(HANDLE input, HANDLE screen);
    ~RawConsole();
    RawConsole(const RawConsole&) = delete;
    RawConsole& operator=(const RawConsole&) = delete;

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
