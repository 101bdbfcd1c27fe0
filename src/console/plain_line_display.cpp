/*
 * Keeps a copy of the answer on screen and turns each new answer into the characters that change
 * it. moveTo() counts from cursor_, so show() updates cursor_ after each write.
 */
#include "console/plain_line_display.h"

#include <algorithm>
#include <string>

namespace morvik {

void PlainLineDisplay::moveTo(std::size_t index) {
    if (index < cursor_) {
        sink_.put(std::string(cursor_ - index, '\b'));
    } else if (index > cursor_) {
        sink_.put(std::string_view(shown_).substr(cursor_, index - cursor_));
    }
    cursor_ = index;
}

void PlainLineDisplay::show(std::string_view text, std::size_t cursor) {
    if (text != shown_) {
        const Change change = changeBetween(shown_, text);
        // Runs while shown_ still holds the old text, which moveTo() may write from.
        moveTo(change.from);
        sink_.put(text.substr(change.from, change.to - change.from));
        cursor_ = change.to;
        if (shown_.size() > text.size()) {
            // Blanks over what is left of the longer text shown before.
            const std::size_t blanks = shown_.size() - text.size();
            sink_.put(std::string(blanks, ' '));
            // From "abcd" to "ab", two blanks take cursor_ to 4, and moveTo(2) then sends two
            // backspaces.
            cursor_ += blanks;
        }
        shown_ = text;
    }
    wanted_ = std::min(cursor, shown_.size());
    moveTo(wanted_);
}

void PlainLineDisplay::bell() {
    sink_.put("\a");
}

void PlainLineDisplay::finish() {
    moveTo(shown_.size());
    sink_.put("\r\n");
}

void PlainLineDisplay::markEnd(std::string_view mark) {
    moveTo(shown_.size());
    sink_.put(mark);
}

void PlainLineDisplay::suspend() {
    finish();
}

void PlainLineDisplay::resume(std::size_t /*width*/) {
    sink_.put("\r" + rowText_ + shown_);
    // The answer was just written to its end, so moving back to wanted_ starts there.
    cursor_ = shown_.size();
    moveTo(wanted_);
}

}  // namespace morvik
