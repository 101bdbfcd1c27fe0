// How the line being typed is shown. The editor decides what the line is;
// a display decides how the screen follows it, so that another kind of
// console can show the same editor.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvik {

// What a display writes again when the answer shown changes to another:
// the characters from `from` to `to` of the new answer, then, when the new
// answer is shorter, blanks over the rest of the old one.
struct Change {
    std::size_t from = 0;
    std::size_t to = 0;
};

// The answers' common start is kept; of an answer that kept its length
// (overwriting), so is the common end.
Change changeBetween(std::string_view shown, std::string_view text);

class LineDisplay {
  public:
    virtual ~LineDisplay() = default;

    // Shows the answer as it now is, with the cursor before the character
    // at the given index (at the end when it equals the length).
    virtual void show(std::string_view text, std::size_t cursor) = 0;
    // Sounds the bell; nothing moves.
    virtual void bell() = 0;
    // Enter: leaves the cursor at the start of the line below the answer.
    virtual void finish() = 0;
    // Writes a mark right after the end of the answer, wherever the cursor
    // stood.
    virtual void markEnd(std::string_view mark) = 0;
    // The window is now this many columns wide: the line is drawn again to
    // fit. A display that cannot follow a width ignores it.
    virtual void resize(std::size_t /*width*/) {}
    // The program is stopped for a while (job control): the cursor goes to
    // the start of the line below the answer, as after Enter, so that what
    // is shown meanwhile stands below it.
    virtual void suspend() {}
    // Continued, on a window this many columns wide: the text before the
    // answer on its row and the answer are drawn again from the start of the
    // cursor's row, the cursor where it stood in the answer.
    virtual void resume(std::size_t /*width*/) {}
};

}  // namespace morvik
