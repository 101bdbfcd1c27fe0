#include "console/line_editor.h"

#include <algorithm>
#include <optional>

#include "console/console.h"

namespace morvik {

namespace {

constexpr std::size_t kTabWidth = 8;

}  // namespace

LineEditor::Outcome LineEditor::apply(Key key) {
    switch (key.kind) {
        case KeyKind::Character:
            return type(key.character);
        case KeyKind::Tab:
            return tab();
        case KeyKind::Left:
            if (cursor_ == 0) {
                return Outcome::Unchanged;
            }
            --cursor_;
            return Outcome::Edited;
        case KeyKind::Right:
            if (cursor_ == text_.size()) {
                return Outcome::Unchanged;
            }
            ++cursor_;
            return Outcome::Edited;
        case KeyKind::Home:
            cursor_ = 0;
            return Outcome::Edited;
        case KeyKind::End:
            cursor_ = text_.size();
            return Outcome::Edited;
        case KeyKind::Backspace:
            if (cursor_ == 0) {
                return Outcome::Unchanged;
            }
            --cursor_;
            text_.erase(cursor_, 1);
            return Outcome::Edited;
        case KeyKind::Delete:
            if (cursor_ == text_.size()) {
                return Outcome::Unchanged;
            }
            text_.erase(cursor_, 1);
            return Outcome::Edited;
        case KeyKind::Escape:
            text_.clear();
            cursor_ = 0;
            return Outcome::Edited;
        case KeyKind::Insert:
            inserting_ = !inserting_;
            return Outcome::Unchanged;
        case KeyKind::Enter:
            return Outcome::Entered;
        case KeyKind::Break:
            return Outcome::Break;
        case KeyKind::Foreign:
            // The answer holds one byte per character, so a character the
            // terminal sends as several bytes is refused rather than split.
        case KeyKind::Quit:
            return Outcome::Refused;
        case KeyKind::Ignored:
        case KeyKind::Ended:
            break;
    }
    return Outcome::Unchanged;
}

LineEditor::Outcome LineEditor::type(char character) {
    if (!inserting_ && cursor_ < text_.size()) {
        text_[cursor_] = character;
    } else if (text_.size() < kMaxLineLength) {
        text_.insert(cursor_, 1, character);
    } else {
        return Outcome::Refused;
    }
    ++cursor_;
    return Outcome::Edited;
}

LineEditor::Outcome LineEditor::tab() {
    // Tab stops every eight positions, counted from the start of the answer.
    const std::size_t blanks = kTabWidth - cursor_ % kTabWidth;
    const std::size_t length =
        inserting_ ? text_.size() + blanks : std::max(text_.size(), cursor_ + blanks);
    if (length > kMaxLineLength) {
        return Outcome::Refused;
    }
    if (inserting_) {
        text_.insert(cursor_, blanks, ' ');
    } else {
        text_.replace(cursor_, std::min(blanks, text_.size() - cursor_), blanks, ' ');
    }
    cursor_ += blanks;
    return Outcome::Edited;
}

EditedLine editLine(KeySource& keys, LineDisplay& display) {
    LineEditor editor;
    // The keys that have arrived are applied first and the answer is shown
    // once after them, so that a paste redraws the rest of the line once,
    // not once a character. The screen catches up before anything else is
    // shown, and before the editor waits for a key.
    bool edited = false;
    const auto catchUp = [&] {
        if (edited) {
            display.show(editor.text(), editor.cursor());
            edited = false;
        }
    };
    // Keys that follow each other with no pause longer than kRefusalBurst
    // are one burst (a paste), which rings the bell once however many of
    // its keys are refused, and wherever among the keys taken they stand.
    bool refusing = false;
    for (;;) {
        std::optional<Key> key = keys.arrived();
        if (!key) {
            catchUp();
            if (refusing) {
                key = keys.arrivedWithin(kRefusalBurst);
            }
            if (!key) {
                refusing = false;
                key = keys.next();
            }
        }
        if (key->kind == KeyKind::Ended) {
            catchUp();
            return {EditedLine::End::InputEnded, editor.text()};
        }
        const LineEditor::Outcome outcome = editor.apply(*key);
        switch (outcome) {
            case LineEditor::Outcome::Unchanged:
                break;
            case LineEditor::Outcome::Edited:
                edited = true;
                break;
            case LineEditor::Outcome::Refused:
                if (!refusing) {
                    catchUp();
                    display.bell();
                }
                refusing = true;
                break;
            case LineEditor::Outcome::Entered:
                catchUp();
                display.finish();
                return {EditedLine::End::Entered, editor.text()};
            case LineEditor::Outcome::Break:
                catchUp();
                return {EditedLine::End::Break, editor.text()};
        }
    }
}

}  // namespace morvik
