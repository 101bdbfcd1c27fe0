// A terminal screen for tests, fed with the bytes a program writes: text
// with autowrap (the cursor waits on the last column until the next
// character), CR, LF (scrolling at the bottom), BS, the bell, and the
// relative cursor movements ESC [ n A/B/C/D, ESC [ K (erase from the
// cursor to the end of its row); colour sequences (ESC [ ... m) are
// counted and change nothing, and so are cursor position requests
// (ESC [ 6 n), which report() answers. Any other escape sequence or control byte
// is noted in errors(). A resize either truncates the rows (as xterm does) or
// reflows the wrapped lines (as tmux does). It keeps the rows scrolled off
// the top as history: rows are counted from the first row ever shown.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::test {

class TerminalScreen {
  public:
    enum class Resize { Truncate, Reflow };

    TerminalScreen(std::size_t rows, std::size_t columns)
        : rows_(rows), columns_(columns), lines_(rows, Line{std::string(columns, ' '), false}) {}

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = sequence(bytes, i);
            } else if (c == '\r') {
                column_ = 0;
                pending_ = false;
            } else if (c == '\n') {
                lineFeed();
                pending_ = false;
            } else if (c == '\b') {
                pending_ = false;
                column_ -= std::min<std::size_t>(column_, 1);
            } else if (c == '\a') {
                ++bells_;
            } else if (c >= 0x20 && c != 0x7f) {
                print(static_cast<char>(c));
            } else {
                errors_ += "control byte " + std::to_string(c) + "; ";
            }
        }
    }

    void resize(std::size_t columns, Resize how) {
        if (columns == columns_) {
            return;
        }
        if (how == Resize::Truncate) {
            for (Line& line : lines_) {
                line.cells.resize(columns, ' ');
            }
            column_ = std::min(column_, columns - 1);
        } else {
            reflow(columns);
        }
        columns_ = columns;
        pending_ = false;
    }

    // Every row, history included, without trailing blanks, and without
    // the empty rows at the bottom.
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> rows;
        for (const Line& line : lines_) {
            rows.push_back(line.cells.substr(0, line.cells.find_last_not_of(' ') + 1));
        }
        while (!rows.empty() && rows.back().empty()) {
            rows.pop_back();
        }
        return rows;
    }
    // The rows joined by line ends.
    [[nodiscard]] std::string text() const {
        std::string text;
        for (const std::string& row : rows()) {
            text += row + "\n";
        }
        return text;
    }
    [[nodiscard]] const std::string& errors() const { return errors_; }
    // The cursor's row (counted from the first row, history included) and
    // column.
    [[nodiscard]] std::pair<std::size_t, std::size_t> cursor() const { return {row_, column_}; }
    [[nodiscard]] int bells() const { return bells_; }
    [[nodiscard]] int colours() const { return colours_; }
    // Cursor position requests seen.
    [[nodiscard]] int requests() const { return requests_; }
    // The answer to a cursor position request: ESC [ row ; column R, both
    // counted from 1 at the top left of the window.
    [[nodiscard]] std::string report() const {
        return "\x1b[" + std::to_string(row_ - top() + 1) + ";" + std::to_string(column_ + 1) + "R";
    }
    // The cursor's row in the window, from 0 at the top, and its column.
    [[nodiscard]] std::pair<std::size_t, std::size_t> windowCursor() const {
        return {row_ - top(), column_};
    }
    // The cursor waits on the last column for the next character.
    [[nodiscard]] bool pendingWrap() const { return pending_; }
    [[nodiscard]] std::size_t columns() const { return columns_; }
    // The character in a cell, by the row of cursor().
    [[nodiscard]] char at(std::size_t row, std::size_t column) const {
        return lines_[row].cells[column];
    }

  private:
    struct Line {
        std::string cells;
        bool wrapped;  // the text goes on in the next row
    };

    void print(char c) {
        if (pending_) {
            lines_[row_].wrapped = true;
            column_ = 0;
            lineFeed();
            pending_ = false;
        }
        lines_[row_].cells[column_] = c;
        if (column_ + 1 == columns_) {
            pending_ = true;
        } else {
            ++column_;
        }
    }

    void eraseRowRest() {
        Line& line = lines_[row_];
        std::fill(line.cells.begin() + static_cast<std::ptrdiff_t>(column_), line.cells.end(), ' ');
        line.wrapped = false;
    }

    void lineFeed() {
        if (row_ + 1 == lines_.size()) {
            lines_.push_back(Line{std::string(columns_, ' '), false});
        }
        ++row_;
    }

    [[nodiscard]] std::size_t top() const { return lines_.size() - rows_; }

    std::size_t sequence(std::string_view bytes, std::size_t i) {
        std::size_t j = i + 1;
        if (j >= bytes.size() || bytes[j] != '[') {
            errors_ += "ESC without [; ";
            return i;
        }
        ++j;
        std::size_t count = 0;
        bool digits = false;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
            if (bytes[j] != ';') {
                count = count * 10 + static_cast<std::size_t>(bytes[j] - '0');
                digits = true;
            }
            ++j;
        }
        if (j >= bytes.size()) {
            errors_ += "cut sequence; ";
            return j;
        }
        const std::size_t n = digits ? count : 1;
        switch (bytes[j]) {
            case 'A':
                row_ = std::max(top(), row_ - std::min(row_, n));
                break;
            case 'B':
                row_ = std::min(lines_.size() - 1, row_ + n);
                break;
            case 'C':
                column_ = std::min(columns_ - 1, column_ + n);
                break;
            case 'D':
                column_ -= std::min(column_, n);
                break;
            case 'm':
                ++colours_;
                return j;  // the pending wrap stays
            case 'n':
                ++requests_;
                return j;
            case 'K':
                eraseRowRest();
                break;
            default:
                errors_ += "sequence " + std::string(bytes.substr(i + 1, j - i)) + "; ";
                return j;
        }
        pending_ = false;
        return j;
    }

    // The wrapped rows of each line are joined and split again at the new
    // width; the cursor keeps its place in its line.
    void reflow(std::size_t columns) {
        std::vector<Line> reflowed;
        std::size_t cursorRow = 0;
        std::size_t cursorColumn = 0;
        for (std::size_t first = 0; first < lines_.size();) {
            std::string text;
            std::size_t cursorAt = std::string::npos;
            std::size_t last = first;
            for (;; ++last) {
                if (last == row_) {
                    cursorAt = text.size() + column_ + (pending_ ? 1 : 0);
                }
                text += lines_[last].cells;
                if (!lines_[last].wrapped || last + 1 == lines_.size()) {
                    break;
                }
            }
            text.erase(text.find_last_not_of(' ') + 1);
            std::size_t length = text.size();
            if (cursorAt != std::string::npos) {
                length = std::max(length, cursorAt + 1);
            }
            const std::size_t rowCount = std::max<std::size_t>(1, (length + columns - 1) / columns);
            text.resize(rowCount * columns, ' ');
            if (cursorAt != std::string::npos) {
                cursorRow = reflowed.size() + cursorAt / columns;
                cursorColumn = cursorAt % columns;
            }
            for (std::size_t r = 0; r < rowCount; ++r) {
                reflowed.push_back(Line{text.substr(r * columns, columns), r + 1 < rowCount});
            }
            first = last + 1;
        }
        // Empty rows below the cursor go before any row goes into the
        // history, as in tmux.
        while (reflowed.size() > rows_ && reflowed.size() > cursorRow + 1 &&
               reflowed.back().cells.find_first_not_of(' ') == std::string::npos) {
            reflowed.pop_back();
        }
        while (reflowed.size() < rows_) {
            reflowed.push_back(Line{std::string(columns, ' '), false});
        }
        lines_ = std::move(reflowed);
        row_ = cursorRow;
        column_ = cursorColumn;
    }

    std::size_t rows_;
    std::size_t columns_;
    std::vector<Line> lines_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    bool pending_ = false;
    int bells_ = 0;
    int colours_ = 0;
    int requests_ = 0;
    std::string errors_;
};

}  // namespace morvik::test
