// The line displays against a model of the screen: the ANSI display across
// a new window width, on a terminal that truncates its rows and on one that
// reflows them; the plain display of dumb terminals without any escape
// sequence.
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
#include "console/plain_line_display.h"
#include "support/screen_sink.h"
#include "support/terminal_screen.h"

namespace morvik {
namespace {

using test::ScreenSink;
using test::TerminalScreen;

// Printable characters and the editing keys, without Tab (its blanks would
// be cut off at the end of a row by the model).
Key randomKey(std::mt19937& random) {
    static const KeyKind kEditing[] = {KeyKind::Left,   KeyKind::Right,     KeyKind::Home,
                                       KeyKind::End,    KeyKind::Backspace, KeyKind::Delete,
                                       KeyKind::Insert, KeyKind::Escape};
    const int pick = std::uniform_int_distribution<int>(0, 99)(random);
    if (pick < 60) {
        return Key{KeyKind::Character,
                   static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(random))};
    }
    // Esc seldom, so that answers grow long enough to wrap.
    const std::size_t last = pick < 98 ? 6 : 7;
    return Key{kEditing[std::uniform_int_distribution<std::size_t>(0, last)(random)]};
}

void typeKeys(LineEditor& editor, LineDisplay& display, std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i) {
        if (editor.apply(randomKey(random)) == LineEditor::Outcome::Edited) {
            display.show(editor.text(), editor.cursor());
        }
    }
}

// The rows from the last one that begins with the prompt to the end.
std::string lastLine(const TerminalScreen& screen, std::string_view promptStart,
                     std::size_t& prompts) {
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
                    AnsiLineDisplay display(sink, prompt.size(), from, prompt);
                    LineEditor editor;
                    typeKeys(editor, display, random, 40);
                    screen.resize(to, how);
                    display.resize(to);
                    typeKeys(editor, display, random, 20);
                    display.finish();
                    std::size_t prompts = 0;
                    std::string expected = prompt + editor.text();
                    const std::string shown = lastLine(screen, prompt.substr(0, 7), prompts);
                    EXPECT_EQ(shown, expected)
                        << screen.text() << testing::PrintToString(sink.written);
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
            display.askCursorWith([&] {
                const auto [row, column] = screen.windowCursor();
                return std::optional<ScreenPlace>(ScreenPlace{row, column, 24});
            });
            LineEditor editor;
            typeKeys(editor, display, random, 40);
            std::string widthsSeen = std::to_string(width);
            for (int resizes = std::uniform_int_distribution<int>(1, 4)(random); resizes > 0;
                 --resizes) {
                width = anyWidth(random);
                widthsSeen += " " + std::to_string(width);
                screen.resize(width, how);
                display.resize(width);
                typeKeys(editor, display, random, std::uniform_int_distribution<int>(0, 8)(random));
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
    for (const Window window : {Window{6, 10}, Window{4, 30}, Window{3, 12}}) {
        for (int round = 0; round < 100; ++round) {
            SCOPED_TRACE(testing::Message()
                         << window.rows << "x" << window.columns << ", round " << round);
            TerminalScreen screen(window.rows, window.columns);
            ScreenSink sink(screen);
            sink.put(prompt);
            AnsiLineDisplay display(sink, prompt.size(), window.columns, prompt);
            display.setWindowRows(window.rows);
            LineEditor editor;
            for (int key = 0; key < 150; ++key) {
                if (editor.apply(randomKey(random)) != LineEditor::Outcome::Edited) {
                    continue;
                }
                display.show(editor.text(), editor.cursor());
                const auto [row, column] = screen.cursor();
                const std::string& text = editor.text();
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
    if (editor.cursor() < text.size()) {
        ASSERT_FALSE(screen.pendingWrap()) << trail;
    }
}

// Stopped and continued (job control) again and again, the window resized
// while stopped and while typing, to any width down to 1: after every
// continue and every key the screen shows the answer at the cursor, on a
// terminal that truncates and one that reflows, and one that tells where
// its cursor is.
TEST(AnsiLineDisplay, KeepsTheScreenRightAcrossStopsAndResizes) {
    const std::string prompt = "Enter baud rate >";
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
                    if (editor.apply(randomKey(random)) == LineEditor::Outcome::Edited) {
                        display.show(editor.text(), editor.cursor());
                        expectCursorOnTheAnswer(screen, editor, trail);
                    }
                }
            };
            type(std::uniform_int_distribution<int>(0, 90)(random));
            for (int stops = std::uniform_int_distribution<int>(1, 3)(random); stops > 0; --stops) {
                display.suspend();
                ASSERT_EQ(screen.cursor().second, 0U) << trail;
                sink.put("[1]+ Stopped\r\n$ fg\r\n");  // what the shell shows meanwhile
                width = anyWidth(random);
                trail += " stop " + std::to_string(width);
                screen.resize(width, how);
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
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(AnsiLineDisplayResize, DrawsAShortLineAgainInPlace) {
    for (const TerminalScreen::Resize how :
         {TerminalScreen::Resize::Truncate, TerminalScreen::Resize::Reflow}) {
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

TEST(PlainLineDisplay, ShowsTheAnswerWithBackspacesBlanksAndCharactersOnly) {
    const std::string prompt = "Enter a number >";
    std::mt19937 random(19960101);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TerminalScreen screen(24, 200);  // wide enough: no answer wraps
        ScreenSink sink(screen);
        sink.put(prompt);
        PlainLineDisplay display(sink);
        LineEditor editor;
        typeKeys(editor, display, random, 60);
        display.finish();
        EXPECT_EQ(sink.written.find('\x1b'), std::string::npos);
        const std::vector<std::string> rows = screen.rows();
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0], prompt + editor.text());
    }
}

}  // namespace
}  // namespace morvik
