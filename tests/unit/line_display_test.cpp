// The line displays against a model of the screen: the ANSI display across
// a new window width, on a terminal that truncates its rows and on one that
// reflows them; the plain display of dumb terminals without any escape
// sequence.
#include <gtest/gtest.h>

#include <cstddef>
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
