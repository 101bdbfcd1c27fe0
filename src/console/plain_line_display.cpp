#include "console/plain_line_display.h"

#include <algorithm>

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
        const auto [same, unused] =
            std::mismatch(text.begin(), text.end(), shown_.begin(), shown_.end());
        const auto kept = static_cast<std::size_t>(same - text.begin());
        // Of a text that kept its length (overwriting), only the changed
        // middle is written again.
        std::size_t changedEnd = text.size();
        if (text.size() == shown_.size()) {
            while (changedEnd > kept && text[changedEnd - 1] == shown_[changedEnd - 1]) {
                --changedEnd;
            }
        }
        moveTo(kept);
        sink_.put(text.substr(kept, changedEnd - kept));
        cursor_ = changedEnd;
        if (shown_.size() > text.size()) {
            // Blanks over what is left of the longer text shown before.
            const std::size_t blanks = shown_.size() - text.size();
            sink_.put(std::string(blanks, ' '));
            cursor_ += blanks;
        }
        shown_ = text;
    }
    moveTo(std::min(cursor, shown_.size()));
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

}  // namespace morvik
