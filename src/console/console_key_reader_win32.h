// Keys from the Windows console's input events. One of these serves the
// whole run, so that keys typed ahead are kept from one line to the next.
#pragma once

#include <windows.h>

#include <deque>

#include "console/key.h"

namespace morvik {

class ConsoleKeyReader {
  public:
    explicit ConsoleKeyReader(HANDLE input) : input_(input) {}

    // Waits for the next key. Break when the break key came as a key or
    // signalled breakEvent (which may be null); Ended when the console is
    // gone.
    Key next(HANDLE breakEvent);
    // Waits for one key press (not Shift, Ctrl or Alt alone), the break key
    // or the end of the console. The press is not shown.
    void waitForPress(HANDLE breakEvent);
    // Forgets the keys typed ahead, those read already and those still in
    // the console.
    void discard();

  private:
    enum class Wait { Input, Break, Gone };
    Wait waitForInput(HANDLE breakEvent) const;

    HANDLE input_;
    std::deque<Key> pending_;
};

}  // namespace morvik
