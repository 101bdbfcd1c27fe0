/*
 * Keeps the text on screen in shown_ and the cursor's place in cursor_, counted from the start of
 * the answer. show() rewrites only the changed part, and moves are distances in cells from where
 * the console reports the cursor, so scrolling does not upset them. This needs one cell for each
 * byte of the answer. finish() or markEnd() closes the line; resize() tells from the cursor
 * whether rows were cut.
 */
#include "console/console_line_display_win32.h"

#include <algorithm>
#include <cstdint>

namespace morvik {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

ConsoleLineDisplay::ConsoleLineDisplay(HANDLE screen, std::size_t startColumn,
                                       std::string_view rowText)
    : screen_(screen), startColumn_(startColumn), rowText_(rowText) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(screen_, &info) && info.dwSize.X > 0) {
        width_ = info.dwSize.X;
        const std::int64_t here = info.dwCursorPosition.Y * width_ + info.dwCursorPosition.X;
        // Counts back over the text before the answer: at width 80, column 5 of row 11 is cell
        // 885, and startColumn_ 85 gives 800 / 80 = row 10.
        firstRow_ = (here - static_cast<std::int64_t>(startColumn_)) / width_;
    }
}

void ConsoleLineDisplay::moveTo(std::size_t index) {
    if (index == cursor_) {
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(screen_, &info) && info.dwSize.X > 0 && info.dwSize.Y > 0) {
        // Cells counted from the top left corner of the buffer, row by row.
        const std::int64_t width = info.dwSize.X;
        const std::int64_t last = width * info.dwSize.Y - 1;
        const std::int64_t here = info.dwCursorPosition.Y * width + info.dwCursorPosition.X;
        width_ = width;
        firstRow_ = (here - static_cast<std::int64_t>(startColumn_ + cursor_)) / width;
        // At width 80, going from index 10 at cell 402 to index 5 gives cell 397, column 77 of row
        // 4. The clamp keeps the target inside the buffer.
        const std::int64_t there = std::clamp<std::int64_t>(
            here + static_cast<std::int64_t>(index) - static_cast<std::int64_t>(cursor_), 0, last);
        ::SetConsoleCursorPosition(
            screen_, COORD{static_cast<SHORT>(there % width), static_cast<SHORT>(there / width)});
    }
    cursor_ = index;
}

void ConsoleLineDisplay::write(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 4096));
        // A call that writes nothing ends the loop, which could otherwise run forever.
        if (!::WriteConsoleA(screen_, text.data() + done, size, &written, nullptr) ||
            written == 0) {
            break;
        }
        done += written;
    }
    cursor_ += text.size();
}

void ConsoleLineDisplay::show(std::string_view text, std::size_t cursor) {
    if (text != shown_) {
        // When the text got shorter, change.to has to be its end, since the blanks below start
        // where this write stops.
        const Change change = changeBetween(shown_, text);
        moveTo(change.from);
        write(text.substr(change.from, change.to - change.from));
        if (shown_.size() > text.size()) {
            // Blanks over what is left of the longer text shown before.
            write(std::string(shown_.size() - text.size(), ' '));
        }
        shown_ = text;
    }
    moveTo(std::min(cursor, shown_.size()));
}

void ConsoleLineDisplay::bell() {
    const std::size_t cursor = cursor_;
    write("\a");
    cursor_ = cursor;  // the bell takes no room
}

void ConsoleLineDisplay::finish() {
    moveTo(shown_.size());
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // An empty answer at column 0 also leaves X at 0 without having wrapped; the sum makes sure it
    // still gets its line end.
    const bool wrapped = startColumn_ + shown_.size() > 0 &&
                         ::GetConsoleScreenBufferInfo(screen_, &info) &&
                         info.dwCursorPosition.X == 0;
    if (!wrapped) {
        // Unless the answer ended at the right margin, which has already
        // taken the cursor to the start of the line below.
        write(kLineEnd);
    }
}

void ConsoleLineDisplay::resize(std::size_t width) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const auto newWidth = static_cast<std::int64_t>(width);
    if (width_ == 0 || newWidth == width_ || newWidth <= 0 ||
        !::GetConsoleScreenBufferInfo(screen_, &info)) {
        return;
    }
    const auto at = static_cast<std::int64_t>(startColumn_ + cursor_);
    // From width 80 to 40 with at = 52, a cut row leaves the cursor on the first row at column 39;
    // wrapping again puts it one row down at column 12.
    const bool truncated = info.dwCursorPosition.Y == firstRow_ + at / width_ &&
                           info.dwCursorPosition.X == std::min(at % width_, newWidth - 1);
    if (!truncated) {
        // Wrapped again: the cells kept their order, and moves count cells.
        width_ = newWidth;
        firstRow_ = (info.dwCursorPosition.Y * newWidth + info.dwCursorPosition.X - at) / newWidth;
        return;
    }
    // From width 80 to 120 with end = 130, lastRow is 1 and max(130, 200) - 130 gives 70 blanks.
    // The - 1 keeps a line of exactly 80 cells on row 0.
    const auto end = static_cast<std::int64_t>(startColumn_ + shown_.size());
    const std::int64_t lastRow = end == 0 ? 0 : (end - 1) / width_;
    // Cut rows keep their old breaks: blanks over what the old last row
    // holds beyond the line's new end.
    const std::int64_t blanks =
        newWidth > width_ ? std::max(end, lastRow * newWidth + width_) - end : 0;
    const std::size_t cursor = cursor_;
    ::SetConsoleCursorPosition(screen_, COORD{0, static_cast<SHORT>(firstRow_)});
    write(rowText_);
    // cursor_ counts from the answer's start, so the row text just written must not count.
    cursor_ = 0;
    write(shown_);
    write(std::string(static_cast<std::size_t>(blanks), ' '));
    width_ = newWidth;
    moveTo(cursor);
}

void ConsoleLineDisplay::markEnd(std::string_view mark) {
    moveTo(shown_.size());
    write(mark);
}

}  // namespace morvik
