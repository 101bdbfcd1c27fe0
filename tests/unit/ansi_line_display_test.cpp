/*
 * Feeds keys to a LineEditor, hands its text and cursor to an AnsiLineDisplay, and compares what
 * appears on an emulated TerminalScreen with what the editor holds. The display writes into a
 * ScreenSink, which passes the bytes on to the screen and keeps them in `written`, so a test can
 * check the picture as well as the exact bytes. Stage bundles these parts for some of the tests at
 * a fixed width; the resize and stop tests build their own, and there the screen changes first and
 * the display is told afterwards. Random keys come from generators with fixed seeds, so a failure
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/ansi_line_display.h"
#include "console/byte_io.h"
#include "console/line_editor.h"
#include "support/random_typing.h"
#include "support/screen_sink.h"
#include "support/terminal_screen.h"

namespace morvik {
namespace {

using test::randomKeyWithoutTab;
using test::ScreenSink;
using test::TerminalScreen;
using test::typeRandomKeys;

// The display moves the cursor only relatively and writes no colour: on the
// screen anything but text, CR, LF, BEL and ESC [ n A/B/C/D is an error.
std::string strayBytes(const TerminalScreen& screen, std::string_view written) {
    std::string found = screen.errors();
    if (screen.colours() != 0) {
        found += "colour; ";
    }
    // BS and parameter lists are looked for in the raw bytes, because the picture on the screen
    // can be right in spite of them. The search for ';' takes in the answer's text as well, so a
    // test that ends up here must not type one.
    if (written.find('\b') != std::string_view::npos) {
        found += "BS; ";
    }
    if (written.find(';') != std::string_view::npos) {
        found += "parameter list; ";
    }
    return found;
}

// A prompt of promptLength characters written on the bottom row, so that
// every row the answer needs comes from scrolling.
struct Stage {
    Stage(std::size_t width, std::size_t prompt, std::size_t rows)
        : screen(rows, width), promptLength(prompt) {
        // With rows - 1 line feeds the cursor goes from the top row to the bottom one and stays in
        // column 0, where the prompt then starts.
        screen.feed(std::string(rows - 1, '\n'));
        // The prompt goes straight to the screen and not through the sink, so `written` holds the
        // display's own bytes and nothing else.
        screen.feed(std::string(prompt, 'P'));
        // Counts back from the cursor to the row where the prompt began. A prompt that fills its
        // last row leaves the cursor waiting on that row, hence prompt - 1: at width 10 a prompt
        // of 20 ends with the cursor on its second row, and 19 / 10 = 1 row up is the first. An
        // empty prompt is handled apart, since 0 - 1 would wrap round in an unsigned type.
        firstRow = screen.cursor().first - (prompt > 0 ? (prompt - 1) / width : 0);
        display.emplace(sink, prompt, width);
    }

    // The row and column of a position counted from the prompt's start.
    [[nodiscard]] std::pair<std::size_t, std::size_t> place(std::size_t position) const {
        // Rows scrolled off the top stay in the screen's history: a row's
        // number never changes.
        const std::size_t width = screen.columns();
        // At width 10, position 23 is two rows below firstRow, in column 3. A position at a margin
        // belongs to the next row: 20 gives column 0 of the third row, not the end of the second.
        return {firstRow + position / width, position % width};
    }

    // The prompt, then the text, then blanks up to what was shown before.
    void expectText(const std::string& text, const std::string& context) {
        // A failed ASSERT leaves just this function, not the test. Callers that go on afterwards
        // have to ask HasFatalFailure themselves, as expectShows does.
        ASSERT_EQ(errors(), "") << context;
        // Going on to `widest` instead of stopping at the text's end catches characters left
        // behind by a longer answer: when "abcd" has shrunk to "ab" and widest is 4, the last two
        // positions must be blank.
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
        const auto [row, column] = screen.cursor();
        // A terminal that has just filled a row keeps the cursor on its last column until another
        // character comes. With width 10, prompt 4 and six characters typed, position 10 is column
        // 0 of the next row, while the screen reports column 9 of the row above, so the two are
        // compared one row apart. After a cursor move back into the text no wrap may be pending,
        // which is why the cursor must equal the text's size.
        if (screen.pendingWrap()) {
            ASSERT_EQ(cursor, text.size()) << context;
            ASSERT_EQ(position % screen.columns(), 0U) << context;
            ASSERT_EQ(row + 1, r) << context;
            ASSERT_EQ(column, screen.columns() - 1) << context;
        } else {
            ASSERT_EQ(row, r) << context << "\n" << dump();
            ASSERT_EQ(column, c) << context << "\n" << dump();
        }
    }

    [[nodiscard]] std::string errors() const { return strayBytes(screen, sink.written); }

    [[nodiscard]] std::string dump() const {
        const auto [row, column] = screen.cursor();
        return screen.text() + "cursor " + std::to_string(row) + "," + std::to_string(column) +
               (screen.pendingWrap() ? " pending" : "");
    }

    // The order of these members matters: the sink is built on the screen and the display writes
    // through the sink, so each has to be there before the next and to outlive it.
    TerminalScreen screen;
    ScreenSink sink{screen};
    std::size_t promptLength;
    std::size_t firstRow = 0;
    // Length of the longest answer so far. The random test raises it after each show, and
    // expectText uses it to know how far to look for blanks.
    std::size_t widest = 0;
    // Empty until the constructor has put the prompt on the screen, because the display starts
    // from a cursor that stands right after the prompt.
    std::optional<AnsiLineDisplay> display;
};

// Picks 0 to 54 give a letter, 55 to 97 one of the first eight editing keys, and 98 and 99 one of
// all nine. Escape has to stay last in the table: index 8 is reached by two picks in a hundred and
// then one time in nine, about once in 450 keys. Moved further up it would come as often as the
// arrows.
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
        // The prompt ends one column before the margin, exactly on it, a little past it and on the
        // margin of the second row: the places where a wrap can be counted wrongly. At width 2 the
        // lengths 1 and width - 1 are the same, and that case runs twice with different keys.
        const std::size_t prompts[] = {0, 1, width - 1, width, width + 3, 2 * width};
        for (const std::size_t prompt : prompts) {
            for (int round = 0; round < 9; ++round) {
                // Enough rows for the prompt and 270 characters of answer with some to spare, so
                // the line does not outgrow the window here: width 10 with prompt 13 gives 283 /
                // 10 + 4 = 32 rows. The display is not told the height in this test.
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
                    // The call to apply must stay on the left of ||. On the right it would be
                    // skipped as soon as `edited` was true, and the keys of a burst would be lost.
                    // The flag adds up over the keys not shown, so the next show brings the screen
                    // up to date in one step.
                    edited = editor.apply(key) == LineEditor::Outcome::Edited || edited;
                    // In a burst five keys out of six go by without a show or a check. Keys left
                    // over when the loop ends are not shown at all.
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
                    // Checked also after a key that edited nothing and led to no show: the screen
                    // must then still be right from before.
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
    // Needs back <= text.size(), as the difference is unsigned; the calling test skips the other
    // pairs.
    stage.display->show(text, text.size() - back);
    stage.display->finish();
    const std::size_t end = prompt + text.size();
    // The row of the last character, not of the position after it. With width 10, prompt 3 and 7
    // characters, end is 10 and the last row is 9 / 10 = 0, so finish must stop on row 1; 10 / 10
    // would ask for row 2 and allow a blank line in between. With nothing on the row at all,
    // finish still goes down one.
    const std::size_t lastRow = end == 0 ? 0 : (end - 1) / width;
    const auto [r, c] = stage.place((lastRow + 1) * width);
    const std::string context = "width " + std::to_string(width) + ", prompt " +
                                std::to_string(prompt) + ", text " + std::to_string(text.size()) +
                                ", back " + std::to_string(back);
    EXPECT_EQ(stage.errors(), "") << context;
    EXPECT_FALSE(stage.screen.pendingWrap()) << context;
    EXPECT_EQ(stage.screen.cursor().first, r) << context << "\n" << stage.dump();
    EXPECT_EQ(stage.screen.cursor().second, c) << context;
    stage.expectText(text, context);
}

TEST(AnsiLineDisplay, FinishesAtTheStartOfTheLineBelowTheAnswer) {
    const std::size_t width = 10;
    for (const std::size_t prompt : {0U, 3U, 9U, 10U, 20U}) {
        // At width 10 these lengths end on the margin with several prompts, such as 3 + 7, 9 + 1,
        // 10 + 10 and 3 + 17, while 3 + 6 ends one column short of it.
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
    // The answer ends at position 4 + 8 = 12, on the second row, and the cursor goes back to
    // position 5, on the first. The mark must therefore find its way down to the end of the text
    // before it is written, and the cursor stays behind it: 8 + 7 = 15.
    stage.display->show("abcdefgh", 1);
    stage.display->markEnd("*Break*");
    stage.expectShows("abcdefgh*Break*", 15, "marked");
}

TEST(AnsiLineDisplay, WritesOnlyWhatChangesAndMovesByRelativeSteps) {
    // One display runs through all the steps, so each one's bytes depend on the steps before. "xb"
    // after "ab" sends just the x, as the b is there already. In the last two steps the cursor
    // ends at answer position 7, which is column 9 of the first row; from column 1 of the second
    // row that is one up and eight to the right.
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
    TerminalScreen screen(5, 10);
    ScreenSink sink(screen);
    screen.feed("PP");
    AnsiLineDisplay display(sink, 2, 10);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        sink.written.clear();
        display.show(steps[i].text, steps[i].cursor);
        EXPECT_EQ(sink.written, steps[i].bytes) << "step " << i;
    }
    EXPECT_EQ(strayBytes(screen, sink.written), "");
    sink.written.clear();
    display.bell();
    EXPECT_EQ(sink.written, "\a");
}

TEST(AnsiLineDisplay, APromptThatEndsAtTheMarginLeavesTheAnswerOnTheNextRow) {
    Stage stage(8, 8, 4);
    stage.display->show("a", 1);
    stage.expectShows("a", 1, "typed");
    stage.display->show("", 0);
    // The cursor belongs at position 8, the start of the second row. expectShows takes that place,
    // or a wrap still pending at the end of the prompt's row, as the same thing.
    stage.expectShows("", 0, "erased");
    stage.display->finish();
    EXPECT_EQ(stage.errors(), "");
}

// The display across a new window width, on a terminal that truncates its
// rows and on one that reflows them, and across stops.

// The rows from the last one that begins with the prompt to the end.
std::string lastLine(const TerminalScreen& screen, std::string_view promptStart,
                     std::size_t& prompts) {
    // Rows are joined without a separator, so at width 7 a line of 20 characters comes back whole
    // from 7 + 7 + 6. Each further row that begins with the prompt drops what was gathered before
    // it. If none does, all the rows come back and the count is 0.
    std::string line;
    prompts = 0;
    for (const std::string& row : screen.rows()) {
        if (row.starts_with(promptStart)) {
            ++prompts;
            line.clear();
        }
        line += row;
    }
    return line;
}

TEST(AnsiLineDisplayResize, ShowsThePromptAndTheAnswerAtAnyNewWidth) {
    const std::string prompt = "Enter a number >";
    // The prompt has 16 characters, so at 7 and 12 it wraps by itself, and from 20 on it fits on
    // one row. The loops also pair each width with itself: a resize that changes nothing must do
    // no harm.
    const std::size_t widths[] = {7, 12, 20, 33, 40, 61, 80};
    std::mt19937 random(20261223);
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
        for (const std::size_t from : widths) {
            for (const std::size_t to : widths) {
                for (int round = 0; round < 20; ++round) {
                    SCOPED_TRACE(
                        testing::Message()
                        << (how == TerminalScreen::Resize::Truncate ? "truncate " : "reflow ")
                        << from << " to " << to << ", round " << round);
                    TerminalScreen screen(24, from);
                    ScreenSink sink(screen);
                    sink.put(prompt);
                    // The prompt's text is passed as well as its length, as the display has to
                    // write the prompt again after a resize.
                    AnsiLineDisplay display(sink, prompt.size(), from, prompt);
                    LineEditor editor;
                    typeRandomKeys(editor, display, random, 40);
                    screen.resize(to, how);
                    display.resize(to);
                    typeRandomKeys(editor, display, random, 20);
                    display.finish();
                    std::size_t prompts = 0;
                    std::string expected = prompt + editor.text();
                    // Searched by its first 7 characters, because at the narrowest width a row
                    // holds no more of the prompt than that.
                    const std::string shown = lastLine(screen, prompt.substr(0, 7), prompts);
                    EXPECT_EQ(shown, expected)
                        << screen.text() << testing::PrintToString(sink.written);
                    // Without a report of the cursor's place one older copy of the prompt may
                    // remain above the line. The test with askCursorWith allows no such copy.
                    EXPECT_LE(prompts, 2U);
                    EXPECT_EQ(screen.errors(), "");
                }
            }
        }
    }
}

// A terminal that answers the cursor position request: after any sequence
// of widenings and narrowings the line stands once on the screen, exactly,
// with nothing after it.
TEST(AnsiLineDisplayResize, DrawsTheLineExactlyWhereTheCursorIsReported) {
    const std::string prompt = "Enter baud rate >";
    const std::size_t widths[] = {7, 12, 20, 33, 40, 61, 80};
    const auto anyWidth = [&](std::mt19937& random) {
        return widths[std::uniform_int_distribution<std::size_t>(0, std::size(widths) - 1)(random)];
    };
    std::mt19937 random(20261225);
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
        for (int round = 0; round < 1000; ++round) {
            SCOPED_TRACE(testing::Message()
                         << (how == TerminalScreen::Resize::Truncate ? "truncate" : "reflow")
                         << ", round " << round);
            std::size_t width = anyWidth(random);
            TerminalScreen screen(24, width);
            ScreenSink sink(screen);
            sink.put(prompt);
            AnsiLineDisplay display(sink, prompt.size(), width, prompt);
            // The lambda reads the screen at the moment the display asks, after any rearranging by
            // the resize. It takes windowCursor and not cursor, whose row numbers go on counting
            // over rows that have scrolled off. The 24 must match the height given to the screen
            // above.
            display.askCursorWith([&] {
                const auto [row, column] = screen.windowCursor();
                return std::optional<ScreenPlace>(ScreenPlace{row, column, 24});
            });
            LineEditor editor;
            typeRandomKeys(editor, display, random, 40);
            std::string widthsSeen = std::to_string(width);
            for (int resizes = std::uniform_int_distribution<int>(1, 4)(random); resizes > 0;
                 --resizes) {
                width = anyWidth(random);
                widthsSeen += " " + std::to_string(width);
                screen.resize(width, how);
                display.resize(width);
                // Zero keys is a wanted case: two resizes then follow each other with nothing
                // shown in between.
                typeRandomKeys(editor, display, random,
                               std::uniform_int_distribution<int>(0, 8)(random));
            }
            display.finish();
            std::size_t prompts = 0;
            const std::string shown = lastLine(screen, prompt.substr(0, 7), prompts);
            EXPECT_EQ(shown, prompt + editor.text())
                << widthsSeen << "\n"
                << screen.text() << testing::PrintToString(sink.written);
            EXPECT_EQ(prompts, 1U) << widthsSeen << "\n" << screen.text();
            EXPECT_EQ(screen.errors(), "");
        }
    }
}

// An answer taller than the window: from then on the part around the
// cursor is shown on one row. After every key the cursor stands on the
// answer's character, and the row shows the answer from there on.
TEST(AnsiLineDisplay, ShowsThePartAroundTheCursorOfAnAnswerTallerThanTheWindow) {
    struct Window {
        std::size_t rows;
        std::size_t columns;
    };
    const std::string prompt = "Baud >";
    std::mt19937 random(20261226);
    // The windows have 60, 120 and 36 cells and the prompt takes 6, so the answer no longer fits
    // once it is longer than 54, 114 or 30 characters. Until then it wraps as usual, and the check
    // below holds for both ways of showing it.
    for (const Window window : {Window{6, 10}, Window{4, 30}, Window{3, 12}}) {
        for (int round = 0; round < 100; ++round) {
            SCOPED_TRACE(testing::Message()
                         << window.rows << "x" << window.columns << ", round " << round);
            TerminalScreen screen(window.rows, window.columns);
            ScreenSink sink(screen);
            sink.put(prompt);
            AnsiLineDisplay display(sink, prompt.size(), window.columns, prompt);
            // The constructor is given the width but not the height, so the display learns here
            // when an answer is too tall.
            display.setWindowRows(window.rows);
            LineEditor editor;
            for (int key = 0; key < 150; ++key) {
                if (editor.apply(randomKeyWithoutTab(random)) != LineEditor::Outcome::Edited) {
                    continue;
                }
                display.show(editor.text(), editor.cursor());
                const auto [row, column] = screen.cursor();
                const std::string& text = editor.text();
                // Compares from the cursor to the end of its row, leaving out the last column. In
                // 12 columns with the cursor in column 8, columns 8, 9 and 10 must show the next
                // three characters. With the cursor at the end of the text there is nothing to
                // compare.
                for (std::size_t c = column, i = editor.cursor();
                     c + 1 < window.columns && i < text.size(); ++c, ++i) {
                    ASSERT_EQ(screen.at(row, c), text[i])
                        << "column " << c << "\n"
                        << screen.text() << text << " at " << editor.cursor();
                }
            }
            display.finish();
            EXPECT_EQ(screen.errors(), "");
        }
    }
}

// The cursor stands on the answer's character at the editor's cursor, and
// what follows it on its row is the answer from there on.
void expectCursorOnTheAnswer(const TerminalScreen& screen, const LineEditor& editor,
                             const std::string& trail) {
    const auto [row, column] = screen.cursor();
    const std::string& text = editor.text();
    for (std::size_t c = column, i = editor.cursor(); c + 1 < screen.columns() && i < text.size();
         ++c, ++i) {
        ASSERT_EQ(screen.at(row, c), text[i])
            << "column " << c << " of width " << screen.columns() << "\n"
            << trail << "\n"
            << screen.text() << text << " at " << editor.cursor();
    }
    // A pending wrap here would mean that the next character lands on another row than the
    // character the cursor is on.
    if (editor.cursor() < text.size()) {
        ASSERT_FALSE(screen.pendingWrap()) << trail;
    }
}

// Stopped and continued (job control) again and again, the window resized
// while stopped and while typing, to any width down to 1: after every
// continue and every key the screen shows the answer at the cursor, on a
// terminal that truncates and one that reflows, and one that tells where
// The part of an answer shown on one row grows with the row: typed in a
// window three columns wide, the whole answer shows once the window is
// wider, and stays so when it narrows again as far as it fits.
TEST(AnsiLineDisplay, ShowsMoreOfTheAnswerOnOneRowOnceTheWindowIsWider) {
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
        const std::string prompt = "Enter baud rate >";
        // Five rows of three columns are 15 cells, fewer than the 17 characters of the prompt
        // alone, so the answer is shown on one row from the start.
        TerminalScreen screen(5, 3);
        ScreenSink sink(screen);
        sink.put(prompt);
        AnsiLineDisplay display(sink, prompt.size(), 3, prompt);
        display.setWindowRows(5);
        std::string text;
        for (const char c : std::string("abcd")) {
            text += c;
            display.show(text, text.size());
        }
        const auto cursorRow = [&] {
            std::string row;
            for (std::size_t c = 0; c < screen.columns(); ++c) {
                row += screen.at(screen.cursor().first, c);
            }
            // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the result is an
            // empty string.
            return row.substr(0, row.find_last_not_of(' ') + 1);
        };
        screen.resize(81, how);
        display.resize(81);
        EXPECT_EQ(cursorRow(), prompt + "abcd") << screen.text();
        screen.resize(20, how);
        display.resize(20);
        // Prompt and answer need 17 + 4 = 21 columns and the row has 20, so the prompt gives way
        // and the answer keeps the row from column 0. Wrapped over two rows, the cursor's row
        // would hold just the "d".
        EXPECT_EQ(cursorRow(), "abcd") << screen.text();
        for (const char c : std::string("uvw")) {
            text += c;
            display.show(text, text.size());
        }
        EXPECT_EQ(cursorRow(), "abcduvw") << screen.text();
        EXPECT_EQ(screen.cursor().second, 7U);
        EXPECT_EQ(screen.errors(), "");
    }
}

// its cursor is.
TEST(AnsiLineDisplay, KeepsTheScreenRightAcrossStopsAndResizes) {
    const std::string prompt = "Enter baud rate >";
    // 16, 17 and 18 lie around the prompt's length of 17, and at width 1 each character takes a
    // row of its own.
    const std::size_t widths[] = {1, 2, 3, 5, 9, 16, 17, 18, 20, 26, 40, 81};
    const auto anyWidth = [&](std::mt19937& random) {
        return widths[std::uniform_int_distribution<std::size_t>(0, std::size(widths) - 1)(random)];
    };
    std::mt19937 random(20270102);
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
        for (int round = 0; round < 200; ++round) {
            const bool reports = round % 2 == 0;
            const std::size_t rows = std::uniform_int_distribution<std::size_t>(3, 10)(random);
            std::size_t width = anyWidth(random);
            std::string trail = (how == TerminalScreen::Resize::Truncate ? "truncate" : "reflow") +
                                std::string(reports ? ", reports" : "") + ", round " +
                                std::to_string(round) + ", " + std::to_string(rows) +
                                " rows: " + std::to_string(width);
            SCOPED_TRACE(trail);
            TerminalScreen screen(rows, width);
            ScreenSink sink(screen);
            sink.put(prompt);
            AnsiLineDisplay display(sink, prompt.size(), width, prompt);
            display.setWindowRows(rows);
            if (reports) {
                display.askCursorWith([&] {
                    const auto [row, column] = screen.windowCursor();
                    return std::optional<ScreenPlace>(ScreenPlace{row, column, rows});
                });
            }
            LineEditor editor;
            const auto type = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    if (editor.apply(randomKeyWithoutTab(random)) == LineEditor::Outcome::Edited) {
                        display.show(editor.text(), editor.cursor());
                        expectCursorOnTheAnswer(screen, editor, trail);
                    }
                }
            };
            type(std::uniform_int_distribution<int>(0, 90)(random));
            for (int stops = std::uniform_int_distribution<int>(1, 3)(random); stops > 0; --stops) {
                display.suspend();
                // The shell writes next, and from any other column its message would run into the
                // answer.
                ASSERT_EQ(screen.cursor().second, 0U) << trail;
                // These lines move the cursor without the display knowing, so resume cannot go on
                // from its old place and has to draw the line anew.
                sink.put("[1]+ Stopped\r\n$ fg\r\n");  // what the shell shows meanwhile
                width = anyWidth(random);
                trail += " stop " + std::to_string(width);
                screen.resize(width, how);
                // The height comes before resume and resize, because both draw at once: the screen
                // is checked right after them, with no show in between.
                display.setWindowRows(rows);
                display.resume(width);
                expectCursorOnTheAnswer(screen, editor, trail);
                type(std::uniform_int_distribution<int>(0, 12)(random));
                if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                    width = anyWidth(random);
                    trail += " resize " + std::to_string(width);
                    screen.resize(width, how);
                    display.setWindowRows(rows);
                    display.resize(width);
                    expectCursorOnTheAnswer(screen, editor, trail);
                    type(std::uniform_int_distribution<int>(0, 12)(random));
                }
            }
            display.finish();
            EXPECT_EQ(screen.cursor().second, 0U) << trail;
            EXPECT_EQ(screen.errors(), "") << trail;
            // The checks made inside the helpers and the lambda do not end the test by themselves,
            // so a failure stops it here, after the round.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(AnsiLineDisplayResize, DrawsAShortLineAgainInPlace) {
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
        // The line is 2 + 10 = 12 columns wide and fits on one row at each of these widths. It can
        // thus be redrawn in place without a report of the cursor, and rows() must give a single
        // row: no second copy, and nothing left of the ten letters under "xyz".
        for (const std::size_t to : {std::size_t{24}, std::size_t{30}, std::size_t{80}}) {
            TerminalScreen screen(24, 40);
            ScreenSink sink(screen);
            sink.put("> ");
            AnsiLineDisplay display(sink, 2, 40, "> ");
            display.show("abcdefghij", 10);
            screen.resize(to, how);
            display.resize(to);
            display.show("", 0);
            display.show("xyz", 3);
            display.finish();
            EXPECT_EQ(screen.rows(), std::vector<std::string>{"> xyz"}) << to;
        }
    }
}

}  // namespace
}  // namespace morvik
