#include "console/ansi_line_display.h"

#include <algorithm>
#include <string>

namespace morvik {

namespace {

std::string cursorMove(std::size_t count, char direction) {
    return "\x1b[" + std::to_string(count) + direction;
}

}  // namespace

AnsiLineDisplay::AnsiLineDisplay(TextSink& sink, std::size_t startColumn, std::size_t width,
                                 std::string_view rowText)
    : sink_(sink),
      rowText_(rowText),
      start_(startColumn),
      width_(std::max<std::size_t>(width, 1)),
      position_(startColumn),
      pendingWrap_(startColumn > 0 && startColumn % width_ == 0),
      rowsMade_(row()) {}

std::size_t AnsiLineDisplay::row() const {
    return pendingWrap_ ? position_ / width_ - 1 : position_ / width_;
}

std::size_t AnsiLineDisplay::column() const {
    return pendingWrap_ ? width_ - 1 : position_ % width_;
}

void AnsiLineDisplay::moveTo(std::size_t position) {
    // A pending wrap may stay where the next character written goes on, or
    // at the end of the answer, where the cursor then stands on the last
    // column; inside the answer the cursor must stand on its character.
    if (position == position_ &&
        (!pendingWrap_ || writing_ || position == start_ + shown_.size())) {
        return;
    }
    std::string moves;
    std::size_t fromRow = row();
    std::size_t fromColumn = column();
    if (pendingWrap_) {
        // A carriage return is the one movement that leaves the pending
        // wrap in the same way on every terminal.
        moves += '\r';
        fromColumn = 0;
        pendingWrap_ = false;
    }
    const std::size_t toRow = position / width_;
    const std::size_t toColumn = position % width_;
    if (toRow > rowsMade_) {
        if (fromRow < rowsMade_) {
            moves += cursorMove(rowsMade_ - fromRow, 'B');
        }
        moves += '\r';
        moves.append(toRow - rowsMade_, '\n');
        fromColumn = 0;
        rowsMade_ = toRow;
    } else if (toRow < fromRow) {
        moves += cursorMove(fromRow - toRow, 'A');
    } else if (toRow > fromRow) {
        moves += cursorMove(toRow - fromRow, 'B');
    }
    if (toColumn != fromColumn) {
        if (toColumn == 0) {
            moves += '\r';
        } else if (toColumn > fromColumn) {
            moves += cursorMove(toColumn - fromColumn, 'C');
        } else {
            moves += cursorMove(fromColumn - toColumn, 'D');
        }
    }
    sink_.put(moves);
    position_ = position;
}

void AnsiLineDisplay::write(std::string_view text) {
    if (text.empty()) {
        return;
    }
    sink_.put(text);
    position_ += text.size();
    pendingWrap_ = position_ % width_ == 0;
    rowsMade_ = std::max(rowsMade_, (position_ - 1) / width_);
}

void AnsiLineDisplay::show(std::string_view text, std::size_t cursor) {
    if (text != shown_) {
        const Change change = changeBetween(shown_, text);
        writing_ = true;
        moveTo(start_ + change.from);
        write(text.substr(change.from, change.to - change.from));
        if (shown_.size() > text.size()) {
            // Blanks over what is left of the longer text shown before.
            write(std::string(shown_.size() - text.size(), ' '));
        }
        writing_ = false;
        shown_ = text;
    }
    cursor_ = std::min(cursor, shown_.size());
    moveTo(start_ + cursor_);
}

void AnsiLineDisplay::bell() {
    sink_.put("\a");
}

void AnsiLineDisplay::finish() {
    const std::size_t end = start_ + shown_.size();
    if (end > 0 && end % width_ == 0) {
        // The answer ends at the right margin: the line below is the
        // start of the next row, and no further line end is due.
        if (pendingWrap_ && position_ == end) {
            sink_.put("\r\n");
            pendingWrap_ = false;
            rowsMade_ = std::max(rowsMade_, end / width_);
        } else {
            moveTo(end);
        }
        return;
    }
    moveTo(end);
    sink_.put("\r\n");
    position_ = (end / width_ + 1) * width_;
    rowsMade_ = std::max(rowsMade_, end / width_ + 1);
}

void AnsiLineDisplay::resize(std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    if (width == width_) {
        return;
    }
    const std::size_t cursor = position_;
    const std::size_t end = start_ + shown_.size();
    // The last row the line takes, and the cursor's row, counted from the
    // line's first row: as the rows were (truncated) and as the line is
    // wrapped again at the new width (reflowed).
    const std::size_t lastRowTruncated = end == 0 ? 0 : (end - 1) / width_;
    const std::size_t lastRowReflowed = end == 0 ? 0 : (end - 1) / width;
    const std::size_t cursorRowTruncated = row();
    const std::size_t cursorRowReflowed = cursor / width;
    std::string redraw;
    const bool inPlace = cursorRowTruncated == cursorRowReflowed;
    if (inPlace) {
        if (cursorRowTruncated > 0) {
            redraw += cursorMove(cursorRowTruncated, 'A');
        }
        redraw += '\r';
    } else {
        const std::size_t below =
            std::max(lastRowTruncated - std::min(lastRowTruncated, cursorRowTruncated),
                     lastRowReflowed - std::min(lastRowReflowed, cursorRowReflowed));
        if (below > 0) {
            redraw += cursorMove(below, 'B');
        }
        redraw += "\r\n";
    }
    redraw += rowText_;
    redraw += shown_;
    std::size_t position = end;
    if (inPlace && width > width_) {
        // Truncated rows keep their old breaks: blanks over what the old
        // rows hold beyond the line's new end, row by row, so that no blank
        // wraps past the new margin.
        for (std::size_t r = lastRowReflowed; r <= lastRowTruncated; ++r) {
            if (r > lastRowReflowed) {
                redraw += "\r\n";
                position = r * width;
            }
            const std::size_t column = position - r * width;
            if (column < width_) {
                redraw.append(width_ - column, ' ');
                position = r * width + width_;
            }
        }
    }
    sink_.put(redraw);
    drawnAt(width, position, cursor);
}

void AnsiLineDisplay::drawnAt(std::size_t width, std::size_t position, std::size_t cursor) {
    width_ = width;
    position_ = position;
    pendingWrap_ = position_ > 0 && position_ % width_ == 0;
    rowsMade_ = row();
    moveTo(cursor);
}

void AnsiLineDisplay::suspend() {
    finish();
}

void AnsiLineDisplay::resume(std::size_t width) {
    sink_.put("\r" + rowText_ + shown_);
    drawnAt(std::max<std::size_t>(width, 1), start_ + shown_.size(), start_ + cursor_);
}

void AnsiLineDisplay::markEnd(std::string_view mark) {
    writing_ = true;
    moveTo(start_ + shown_.size());
    write(mark);
    writing_ = false;
}

}  // namespace morvik
