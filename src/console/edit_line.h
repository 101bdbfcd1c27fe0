// Reads one answer from the keyboard: keys from the decoder, edited by the
// line editor and shown by a display.
#pragma once

#include <string>

#include "console/key_source.h"
#include "console/line_display.h"

namespace morvik {

struct EditedLine {
    enum class End {
        Entered,     // Enter; the display has gone to the next line
        Break,       // the break key; nothing has been shown for it yet
        InputEnded,  // the keyboard is gone
    };
    End end = End::Entered;
    std::string text;
};

EditedLine editLine(KeySource& keys, LineDisplay& display);

}  // namespace morvik
