// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down, while morvik-send runs: noted and signalled on an event, so that a
// wait or a read ends early and the program ends the normal way.
#pragma once

#include <windows.h>

namespace morvik::send {

// One for the program's run; it takes the console's control events from
// the moment it is made until it is destroyed.
class StopRequest {
  public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Set (manual reset) once a stop was asked for; null when Windows gave
    // no event, and then no stop ends a wait early.
    [[nodiscard]] HANDLE event() const;
    [[nodiscard]] bool requested() const;
};

}  // namespace morvik::send
