#include "console/ansi_line_display.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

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

void AnsiLineDisplay::moveTo(std::size_t wanted) {
    // The cursor cannot go above the window's top: it stops at the first
    // place it can reach.
    const std::size_t position = std::max(wanted, topRow_ * width_);
    // A pending wrap may stay where the next character written goes on, or
    // at the end of the answer, where the cursor then stands on the last
    // column; inside the answer the cursor must stand on its character.
    if (position == position_ &&
        (!pendingWrap_ || writing_ || position == start_ + shown_.size())) {
        return;
    }
    const std::size_t end = start_ + shown_.size();
    if (position == end && position > 0 && position % width_ == 0 && position > topRow_ * width_ &&
        (position - 1 >= start_ || start_ == rowText_.size())) {
        // The end of an answer at the right margin is reached by writing its
        // last character again, so that the cursor waits on the last column:
        // on the row below, a terminal that reflows would not keep it after
        // the answer.
        moveTo(position - 1);
        write(position - 1 >= start_ ? shown_.substr(position - 1 - start_, 1)
                                     : rowText_.substr(position - 1, 1));
        return;
    }
    if (position / width_ > rowsMade_ && position > position_ && start_ == rowText_.size() &&
        position <= start_ + shown_.size()) {
        // A row not made yet is reached by writing again what stands before
        // it, so that the terminal holds the rows as one wrapped line: a line
        // feed would end the line there for a terminal that reflows it.
        write((rowText_ + shown_).substr(position_, position - position_));
        if (pendingWrap_ && !writing_ && position < start_ + shown_.size()) {
            write(shown_.substr(position - start_, 1));
            moveTo(position);
        }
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
        noteRowsMade();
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
    noteRowsMade();
}

void AnsiLineDisplay::show(std::string_view text, std::size_t cursor) {
    // A line taller than the window, or an edit in rows that have gone
    // above its top.
    if (!horizontal_ && windowRows_ > 0 &&
        ((start_ + text.size()) / width_ + 1 > windowRows_ ||
         start_ + std::min(changeBetween(shown_, text).from, cursor) < topRow_ * width_)) {
        enterHorizontal();
    }
    if (horizontal_) {
        shown_ = text;
        cursor_ = std::min(cursor, shown_.size());
        drawWindow();
        return;
    }
    if (text != shown_) {
        Change change = changeBetween(shown_, text);
        // What stands in rows above the window's top cannot be changed.
        const std::size_t reachable = topRow_ * width_;
        if (start_ + change.from < reachable) {
            change.from = std::min(reachable - start_, std::max(shown_.size(), text.size()));
            change.to = std::max(change.to, std::min(change.from, text.size()));
        }
        writing_ = true;
        moveTo(start_ + change.from);
        if (change.from < change.to) {
            write(text.substr(change.from, change.to - change.from));
        }
        if (shown_.size() > std::max(text.size(), change.from)) {
            // Blanks over what is left of the longer text shown before.
            write(std::string(shown_.size() - std::max(text.size(), change.from), ' '));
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

void AnsiLineDisplay::enterHorizontal() {
    // Below what the line took, on a row of its own: the prompt's last row
    // and then the part of the answer around the cursor. Rows that scrolled
    // off the top keep what they showed.
    moveTo(start_ + shown_.size());
    sink_.put("\r\n");
    horizontal_ = true;
    fitPrompt();
    offset_ = 0;
}

void AnsiLineDisplay::fitPrompt() {
    promptColumn_ = start_ % width_;
    if (width_ < promptColumn_ + kLeastWindow + 1) {
        promptColumn_ = 0;  // the prompt leaves no room: the answer alone
    }
}

void AnsiLineDisplay::drawWindow() {
    // The last column stays free, so that the row never wraps.
    const std::size_t room = width_ > promptColumn_ + 1 ? width_ - promptColumn_ - 1 : 1;
    // As much of the answer as the row has room for, the cursor's place
    // after its end included: a row that has grown shows more of it.
    offset_ = std::min(offset_, shown_.size() + 1 > room ? shown_.size() + 1 - room : 0);
    if (cursor_ < offset_) {
        offset_ = cursor_;
    } else if (cursor_ >= offset_ + room) {
        offset_ = cursor_ - room + 1;
    }
    std::string part(shown_.substr(std::min(offset_, shown_.size()), room));
    part.resize(room, ' ');
    std::string row = "\r";
    if (promptColumn_ > 0) {
        row += rowText_.substr(rowText_.size() - std::min(rowText_.size(), promptColumn_));
    }
    row += part;
    const std::size_t back = room - (cursor_ - offset_);
    if (back > 0) {
        row += cursorMove(back, 'D');
    }
    sink_.put(row);
}

void AnsiLineDisplay::finish() {
    if (horizontal_) {
        sink_.put("\r\n");
        return;
    }
    const std::size_t end = start_ + shown_.size();
    if (end > 0 && end % width_ == 0) {
        // The answer ends at the right margin: the line below is the
        // start of the next row, and no further line end is due.
        if (position_ != end) {
            moveTo(end);  // may write up to the end, and wait there to wrap
        }
        if (pendingWrap_ && position_ == end) {
            sink_.put("\r\n");
            pendingWrap_ = false;
            rowsMade_ = std::max(rowsMade_, end / width_);
            noteRowsMade();
        } else {
            moveTo(end);
        }
        return;
    }
    moveTo(end);
    sink_.put("\r\n");
    position_ = (end / width_ + 1) * width_;
    rowsMade_ = std::max(rowsMade_, end / width_ + 1);
    noteRowsMade();
}

void AnsiLineDisplay::setWindowRows(std::size_t rows) {
    windowRows_ = rows;
}

void AnsiLineDisplay::askCursorWith(CursorQuery query) {
    askCursor_ = std::move(query);
    if (const std::optional<ScreenPlace> place = askCursor_()) {
        windowRows_ = place->rows;
        firstRow_ = static_cast<std::ptrdiff_t>(place->row) - static_cast<std::ptrdiff_t>(row());
        noteRowsMade();
    }
}

void AnsiLineDisplay::noteRowsMade() {
    // A row made below the window's last row scrolls the line up; rows
    // scrolled off the top are out of the cursor's reach.
    if (firstRow_ && windowRows_ > 0) {
        firstRow_ = std::min(*firstRow_, static_cast<std::ptrdiff_t>(windowRows_) - 1 -
                                             static_cast<std::ptrdiff_t>(rowsMade_));
        if (*firstRow_ < 0) {
            topRow_ = std::max(topRow_, static_cast<std::size_t>(-*firstRow_));
        }
    }
}

std::optional<std::size_t> AnsiLineDisplay::rowAfterResize(std::size_t width,
                                                           const ScreenPlace& place) const {
    // Truncated rows keep the cursor on its row of the window, as far right
    // as it fits.
    const std::size_t truncatedRow = row();
    const bool truncated = place.column == std::min(column(), width - 1) &&
                           (!firstRow_ || place.rows != windowRows_ ||
                            static_cast<std::ptrdiff_t>(place.row) ==
                                *firstRow_ + static_cast<std::ptrdiff_t>(truncatedRow));
    // A reflowed line keeps it on its character; one waiting to wrap may
    // stand on the character before.
    std::optional<std::size_t> reflowedRow;
    if (place.column == position_ % width) {
        reflowedRow = position_ / width;
    } else if (pendingWrap_ && place.column == (position_ - 1) % width) {
        reflowedRow = (position_ - 1) / width;
    }
    if (!truncated && !reflowedRow && firstRow_ && place.row == 0 && place.column == 0) {
        // tmux keeps the window row of a line's last row when it wraps the
        // line anew; rows above the top go into its history, and a cursor
        // that was there is put at the top left.
        const std::size_t end = std::max<std::size_t>(start_ + shown_.size(), 1);
        const std::ptrdiff_t lastRow = *firstRow_ + static_cast<std::ptrdiff_t>((end - 1) / width_);
        const std::ptrdiff_t first = lastRow - static_cast<std::ptrdiff_t>((end - 1) / width);
        if (first < 0 && first + static_cast<std::ptrdiff_t>(position_ / width) < 0) {
            return static_cast<std::size_t>(-first);
        }
    }
    if (truncated && reflowedRow && *reflowedRow != truncatedRow) {
        // Both fit the column: the window's rows, when known, have told.
        if (firstRow_ && place.rows == windowRows_) {
            return truncatedRow;
        }
        return std::nullopt;
    }
    if (truncated) {
        return truncatedRow;
    }
    return reflowedRow;
}

void AnsiLineDisplay::redrawFrom(std::size_t cursorRow, const ScreenPlace& place,
                                 std::size_t width) {
    // The line is drawn again from its first row on the screen; then what
    // truncated rows may still hold after its new end is erased (EL): the
    // rest of its last row, and the rows below that it took before. Rows
    // above the window's top (tmux puts the first rows of a line that it
    // wraps anew there) keep what they show. Nothing is erased from the
    // start of a row of the line, nor to the end of the screen (ED): tmux
    // would take the rows after it for a line of their own, and ED from the
    // top left for a clear screen, with a copy into its history.
    const std::size_t up = std::min(cursorRow, place.row);
    const std::size_t hidden = cursorRow - up;
    topRow_ = hidden;
    const std::string line = rowText_ + shown_;
    const std::size_t from = std::min(hidden * width, line.size());
    const std::size_t end = std::max(line.size(), hidden * width);
    std::string redraw = up > 0 ? cursorMove(up, 'A') : std::string();
    redraw += '\r';
    redraw += line.substr(from);
    const bool atMargin = end > 0 && end % width == 0;
    if (!atMargin) {
        redraw += "\x1b[K";
    }
    const std::size_t lastRow = std::max(end == 0 ? 0 : (end - 1) / width, hidden);
    // The rows below it that the line took: as many as truncated rows kept,
    // not past the window's last row.
    std::size_t below = rowsMade_ > lastRow ? rowsMade_ - lastRow : 0;
    const std::size_t lastOnScreen = place.row - up + (lastRow - hidden);
    if (place.rows > lastOnScreen) {
        below = std::min(below, place.rows - 1 - lastOnScreen);
    }
    for (std::size_t r = 0; r < below; ++r) {
        redraw += "\x1b[1B\r\x1b[K";
    }
    if (below > 0) {
        redraw += cursorMove(below, 'A');
    }
    sink_.put(redraw);
    windowRows_ = place.rows;
    firstRow_ = static_cast<std::ptrdiff_t>(place.row) - static_cast<std::ptrdiff_t>(cursorRow);
    width_ = width;
    // Back at the start of the line's last row after erasing below it, else
    // after its end (waiting on the last column to wrap at the margin).
    position_ = below > 0 ? lastRow * width : end;
    pendingWrap_ = atMargin && below == 0;
    rowsMade_ = lastRow + below;
    noteRowsMade();
    moveTo(start_ + cursor_);
}

void AnsiLineDisplay::resize(std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    if (width == width_) {
        return;
    }
    if (horizontal_) {
        // The row may have been wrapped anew: drawn again on a row of its
        // own.
        sink_.put("\r\n");
        width_ = width;
        fitPrompt();
        drawWindow();
        return;
    }
    const std::optional<ScreenPlace> place = askCursor_ ? askCursor_() : std::nullopt;
    if (place) {
        const std::optional<std::size_t> cursorRow = rowAfterResize(width, *place);
        if (cursorRow && (*cursorRow <= place->row || rowText_.size() == start_)) {
            redrawFrom(*cursorRow, *place, width);
            return;
        }
    }
    // Where the line stands in the window is no longer known.
    firstRow_.reset();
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
    noteRowsMade();
    moveTo(cursor);
}

void AnsiLineDisplay::suspend() {
    finish();
}

void AnsiLineDisplay::resume(std::size_t width) {
    // Drawn anew from the start of a row: nothing of where the line stood
    // before holds for the window it comes back to.
    width_ = std::max<std::size_t>(width, 1);
    firstRow_.reset();
    topRow_ = 0;
    if (horizontal_ || (windowRows_ > 0 && (start_ + shown_.size()) / width_ + 1 > windowRows_)) {
        horizontal_ = true;
        fitPrompt();
        drawWindow();
        return;
    }
    sink_.put("\r" + rowText_ + shown_);
    drawnAt(width_, start_ + shown_.size(), start_ + cursor_);
}

void AnsiLineDisplay::markEnd(std::string_view mark) {
    if (horizontal_) {
        cursor_ = shown_.size();
        drawWindow();
        sink_.put(mark);
        return;
    }
    writing_ = true;
    moveTo(start_ + shown_.size());
    write(mark);
    writing_ = false;
}

}  // namespace morvik
