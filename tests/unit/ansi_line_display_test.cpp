#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/ansi_line_display.h"
#include "console/byte_io.h"
#include "console/line_editor.h"

namespace morvik {
namespace {

// A screen that follows the bytes the display writes the way an ANSI
// terminal does: autowrap with the pending wrap after the last column, CR,
// LF (scrolling at the bottom), the bell and ESC [ n A/B/C/D. Anything else
// is an error: the display may move the cursor only relatively.
class Screen final : public TextSink {
  public:
    Screen(std::size_t rows, std::size_t columns)
        : rows_(rows), columns_(columns), cells_(rows, std::string(columns, '.')) {}

    void put(std::string_view bytes) override {
        written += bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b') {
                i = sequence(bytes, i);
            } else if (c == '\r') {
                column = 0;
                pending = false;
            } else if (c == '\n') {
                lineFeed();
                pending = false;
            } else if (c == '\a') {
                ++bells;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                errors += "control byte; ";
            } else {
                print(c);
            }
        }
    }

    // Text written as the program would before the answer.
    void print(char c) {
        if (pending) {
            column = 0;
            lineFeed();
            pending = false;
        }
        cells_[row][column] = c;
        if (column + 1 == columns_) {
            pending = true;
        } else {
            ++column;
        }
    }

    [[nodiscard]] char at(std::size_t r, std::size_t c) const { return cells_[r][c]; }

    std::size_t rows_;
    std::size_t columns_;
    std::vector<std::string> cells_;
    std::size_t row = 0;
    std::size_t column = 0;
    bool pending = false;
    std::size_t scrolled = 0;
    int bells = 0;
    std::string errors;
    std::string written;

  private:
    void lineFeed() {
        if (row + 1 == rows_) {
            cells_.erase(cells_.begin());
            cells_.emplace_back(columns_, '.');
            ++scrolled;
        } else {
            ++row;
        }
    }

    std::size_t sequence(std::string_view bytes, std::size_t i) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            errors += "not a CSI; ";
            return i;
        }
        std::size_t j = i + 2;
        std::size_t count = 0;
        bool digits = false;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
            count = count * 10 + static_cast<std::size_t>(bytes[j] - '0');
            digits = true;
            ++j;
        }
        if (j >= bytes.size()) {
            errors += "cut sequence; ";
            return j;
        }
        if (!digits) {
            count = 1;
        }
        pending = false;
        switch (bytes[j]) {
            case 'A':
                row -= std::min(row, count);
                break;
            case 'B':
                row = std::min(rows_ - 1, row + count);
                break;
            case 'C':
                column = std::min(columns_ - 1, column + count);
                break;
            case 'D':
                column -= std::min(column, count);
                break;
            default:
                errors += std::string("sequence ending in ") + bytes[j] + "; ";
                break;
        }
        return j;
    }
};

// A prompt of promptLength characters written on the bottom row, so that
// every row the answer needs comes from scrolling.
struct Stage {
    Stage(std::size_t width, std::size_t prompt, std::size_t rows)
        : screen(rows, width), promptLength(prompt) {
        screen.row = rows - 1;
        for (std::size_t i = 0; i < prompt; ++i) {
            screen.print('P');
        }
        firstRow = screen.row - (prompt > 0 ? (prompt - 1) / width : 0);
        scrolledBefore = screen.scrolled;
        display.emplace(screen, prompt, width);
    }

    // The row and column of a position counted from the prompt's start.
    [[nodiscard]] std::pair<std::size_t, std::size_t> place(std::size_t position) const {
        const std::size_t width = screen.columns_;
        const std::size_t shift = screen.scrolled - scrolledBefore;
        return {firstRow + position / width - shift, position % width};
    }

    // The prompt, then the text, then blanks up to what was shown before.
    void expectText(const std::string& text, const std::string& context) {
        ASSERT_EQ(screen.errors, "") << context;
        for (std::size_t p = 0; p < promptLength + widest; ++p) {
            const auto [r, c] = place(p);
            const char expected = p < promptLength                 ? 'P'
                                  : p - promptLength < text.size() ? text[p - promptLength]
                                                                   : ' ';
            ASSERT_EQ(screen.at(r, c), expected) << context << ": position " << p << ", screen\n"
                                                 << dump();
        }
    }

    void expectShows(const std::string& text, std::size_t cursor, const std::string& context) {
        expectText(text, context);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        // Where the next character would land, and with the cursor on the
        // character under it (a pending wrap only right after the end).
        const std::size_t position = promptLength + cursor;
        const auto [r, c] = place(position);
        if (screen.pending) {
            ASSERT_EQ(cursor, text.size()) << context;
            ASSERT_EQ(position % screen.columns_, 0U) << context;
            ASSERT_EQ(screen.row + 1, r) << context;
            ASSERT_EQ(screen.column, screen.columns_ - 1) << context;
        } else {
            ASSERT_EQ(screen.row, r) << context << "\n" << dump();
            ASSERT_EQ(screen.column, c) << context << "\n" << dump();
        }
    }

    [[nodiscard]] std::string dump() const {
        std::string shown;
        for (const std::string& line : screen.cells_) {
            shown += line + "\n";
        }
        return shown + "cursor " + std::to_string(screen.row) + "," +
               std::to_string(screen.column) + (screen.pending ? " pending" : "");
    }

    Screen screen;
    std::size_t promptLength;
    std::size_t firstRow = 0;
    std::size_t scrolledBefore = 0;
    std::size_t widest = 0;
    std::optional<AnsiLineDisplay> display;
};

Key randomKey(std::mt19937& random) {
    static const KeyKind kEditing[] = {KeyKind::Left,      KeyKind::Right,  KeyKind::Home,
                                       KeyKind::End,       KeyKind::Insert, KeyKind::Delete,
                                       KeyKind::Backspace, KeyKind::Tab,    KeyKind::Escape};
    const auto pick = std::uniform_int_distribution<int>(0, 99)(random);
    if (pick < 55) {
        return {KeyKind::Character,
                static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(random))};
    }
    const auto index = std::uniform_int_distribution<std::size_t>(0, pick < 98 ? 7 : 8)(random);
    return {kEditing[index]};
}

TEST(AnsiLineDisplay, KeepsTheScreenRightWhileTheAnswerWrapsAndScrolls) {
    std::mt19937 random(20240611);
    const std::size_t widths[] = {2, 3, 7, 8, 10, 80};
    for (const std::size_t width : widths) {
        const std::size_t prompts[] = {0, 1, width - 1, width, width + 3, 2 * width};
        for (const std::size_t prompt : prompts) {
            for (int round = 0; round < 9; ++round) {
                const std::size_t rows = (prompt + 270) / width + 4;
                Stage stage(width, prompt, rows);
                LineEditor editor;
                const int length = round % 3 == 0 ? 40 : 400;
                // In the last rounds the keys come in bursts, as in a paste:
                // the answer is shown after some keys only, and the screen
                // jumps from one answer to a quite different one.
                const bool bursts = round >= 6;
                bool edited = false;
                for (int step = 0; step < length; ++step) {
                    const Key key = randomKey(random);
                    edited = editor.apply(key) == LineEditor::Outcome::Edited || edited;
                    if (bursts && std::uniform_int_distribution<int>(0, 5)(random) != 0) {
                        continue;
                    }
                    if (edited) {
                        stage.display->show(editor.text(), editor.cursor());
                        edited = false;
                    }
                    stage.widest = std::max(stage.widest, editor.text().size());
                    const std::string context = "width " + std::to_string(width) + ", prompt " +
                                                std::to_string(prompt) + ", step " +
                                                std::to_string(step);
                    stage.expectShows(editor.text(), editor.cursor(), context);
                    if (HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

struct Finished {
    std::size_t row;  // counted from the prompt's first row
    std::string written;
};

// Types the text, moves the cursor back by `back`, then finishes.
void expectFinishOnTheLineBelow(std::size_t width, std::size_t prompt, const std::string& text,
                                std::size_t back) {
    const std::size_t rows = (prompt + text.size()) / width + 4;
    Stage stage(width, prompt, rows);
    for (std::size_t i = 1; i <= text.size(); ++i) {
        stage.display->show(text.substr(0, i), i);
    }
    stage.display->show(text, text.size() - back);
    stage.display->finish();
    const std::size_t end = prompt + text.size();
    const std::size_t lastRow = end == 0 ? 0 : (end - 1) / width;
    const auto [r, c] = stage.place((lastRow + 1) * width);
    const std::string context = "width " + std::to_string(width) + ", prompt " +
                                std::to_string(prompt) + ", text " + std::to_string(text.size()) +
                                ", back " + std::to_string(back);
    EXPECT_EQ(stage.screen.errors, "") << context;
    EXPECT_FALSE(stage.screen.pending) << context;
    EXPECT_EQ(stage.screen.row, r) << context << "\n" << stage.dump();
    EXPECT_EQ(stage.screen.column, c) << context;
    stage.expectText(text, context);
}

TEST(AnsiLineDisplay, FinishesAtTheStartOfTheLineBelowTheAnswer) {
    const std::size_t width = 10;
    for (const std::size_t prompt : {0U, 3U, 9U, 10U, 20U}) {
        for (const std::size_t length : {0U, 1U, 6U, 7U, 10U, 17U, 20U, 30U}) {
            for (const std::size_t back : {0U, 1U}) {
                if (back > length) {
                    continue;
                }
                expectFinishOnTheLineBelow(width, prompt, std::string(length, 'x'), back);
            }
        }
    }
}

TEST(AnsiLineDisplay, MarksTheEndOfTheAnswerWhereverTheCursorIs) {
    Stage stage(10, 4, 6);
    stage.display->show("abcdefgh", 8);
    stage.display->show("abcdefgh", 1);
    stage.display->markEnd("*Break*");
    stage.expectShows("abcdefgh*Break*", 15, "marked");
}

TEST(AnsiLineDisplay, WritesOnlyWhatChangesAndMovesByRelativeSteps) {
    struct Step {
        std::string text;
        std::size_t cursor;
        std::string bytes;
    };
    // Width 10 with a two-column prompt.
    const std::vector<Step> steps = {
        {"a", 1, "a"},
        {"ab", 2, "b"},
        {"ab", 0, "\x1b[2D"},
        {"xb", 1, "x"},
        {"xb", 2, "\x1b[1C"},
        {"xbcdefgh", 8, "cdefgh"},  // to the last column: pending wrap
        {"xbcdefghi", 9, "i"},      // wraps to the next row
        {"xbcdefghi", 7, "\x1b[1A\x1b[8C"},
        // Blanks over the two characters deleted, then back.
        {"xbcdefg", 7, "  \x1b[1A\x1b[8C"},
    };
    Screen screen(5, 10);
    screen.print('P');
    screen.print('P');
    AnsiLineDisplay display(screen, 2, 10);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        screen.written.clear();
        display.show(steps[i].text, steps[i].cursor);
        EXPECT_EQ(screen.written, steps[i].bytes) << "step " << i;
    }
    EXPECT_EQ(screen.errors, "");
    screen.written.clear();
    display.bell();
    EXPECT_EQ(screen.written, "\a");
}

TEST(AnsiLineDisplay, APromptThatEndsAtTheMarginLeavesTheAnswerOnTheNextRow) {
    Stage stage(8, 8, 4);
    stage.display->show("a", 1);
    stage.expectShows("a", 1, "typed");
    stage.display->show("", 0);
    stage.expectShows("", 0, "erased");
    stage.display->finish();
    EXPECT_EQ(stage.screen.errors, "");
}

}  // namespace
}  // namespace morvik
