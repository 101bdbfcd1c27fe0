// Reads one answer from the keyboard: the text being typed with its cursor
// and typing mode (LineEditor), and the loop that takes keys from a source,
// applies them and has a display show the result (editLine).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "console/key.h"
#include "console/line_display.h"

namespace morvik {

class LineEditor {
  public:
    enum class Outcome {
        Unchanged,  // nothing to show
        Edited,     // the text or the cursor moved
        Refused,    // the key would make the answer too long: sound the bell
        Entered,    // Enter: the answer is complete
        Break,      // the break key
    };

    // Applies one key. A new line starts empty in overwrite mode.
    Outcome apply(Key key);

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::size_t cursor() const { return cursor_; }
    [[nodiscard]] bool inserting() const { return inserting_; }

  private:
    Outcome type(char character);
    Outcome tab();

    std::string text_;
    std::size_t cursor_ = 0;
    bool inserting_ = false;
};

struct EditedLine {
    enum class End {
        Entered,     // Enter; the display has gone to the next line
        Break,       // the break key; nothing has been shown for it yet
        InputEnded,  // the keyboard is gone
    };
    End end = End::Entered;
    std::string text;
};

// How far apart the keys of one burst (a paste) may come: its refused keys
// ring the bell only once.
inline constexpr std::chrono::milliseconds kRefusalBurst{200};

EditedLine editLine(KeySource& keys, LineDisplay& display);

}  // namespace morvik
