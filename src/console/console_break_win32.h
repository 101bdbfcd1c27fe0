// Ctrl-C and Ctrl-Break as the console's control handler sees them.
#pragma once

#include <windows.h>

namespace morvik {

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

}  // namespace morvik
