// A sink for a display's bytes that shows them on a terminal screen model and
// keeps them as written.
#pragma once

#include <string>
#include <string_view>

#include "console/byte_io.h"
#include "support/terminal_screen.h"

namespace morvik::test {

class ScreenSink final : public TextSink {
  public:
    explicit ScreenSink(TerminalScreen& screen) : screen_(screen) {}
    void put(std::string_view bytes) override {
        screen_.feed(bytes);
        written += bytes;
    }
    std::string written;

  private:
    TerminalScreen& screen_;
};

}  // namespace morvik::test
