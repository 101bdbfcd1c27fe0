// The console's keys for one line being typed: the keys of the run's key
// reader, with a break that comes as a signal instead of a key.
#pragma once

#include <windows.h>

#include "console/console_key_reader_win32.h"
#include "console/key.h"

namespace morvik {

class ConsoleKeySource final : public KeySource {
  public:
    // breakEvent may be null: then only the break key itself breaks.
    ConsoleKeySource(ConsoleKeyReader& reader, HANDLE breakEvent)
        : reader_(reader), breakEvent_(breakEvent) {}

    Key next() override { return reader_.next(breakEvent_); }

  private:
    ConsoleKeyReader& reader_;
    HANDLE breakEvent_;
};

}  // namespace morvik
