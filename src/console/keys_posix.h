// Keys typed at a POSIX terminal: its bytes, decoded. One of these serves
// the whole run, so that keys typed ahead are kept from one line to the next.
#pragma once

#include <optional>

#include "console/input_posix.h"
#include "console/key.h"
#include "console/key_decoder.h"

namespace morvik {

class TerminalKeys final : public KeySource {
  public:
    // input reads the terminal at fd; it is shared with the reading of
    // redirected lines, which never happens on a terminal.
    TerminalKeys(FdInput& input, int fd) : input_(input), fd_(fd), decoder_(input) {}

    // Waits for the next key; Ended when the terminal has gone.
    Key next() override { return decoder_.next(); }
    std::optional<Key> arrived() override { return decoder_.arrived(); }
    // Waits for one key, which is not shown.
    void waitForPress() { decoder_.next(); }
    // Forgets the keys typed ahead: those read already and those the
    // terminal still holds.
    void discard();

  private:
    FdInput& input_;
    int fd_;
    KeyDecoder decoder_;
};

}  // namespace morvik
