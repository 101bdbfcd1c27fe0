// The plain display of dumb terminals: no escape sequence, only backspaces,
// blanks and characters.
#include "console/plain_line_display.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "support/random_typing.h"
#include "support/screen_sink.h"
#include "support/terminal_screen.h"

namespace morvik {
namespace {

using test::ScreenSink;
using test::TerminalScreen;
using test::typeRandomKeys;

// The rounds compare two independent records of the same random typing: what the display drew on
// the simulated screen, and the text the editor holds.
TEST(PlainLineDisplay, ShowsTheAnswerWithBackspacesBlanksAndCharactersOnly) {
    const std::string prompt = "Enter a number >";
    // The constant seed gives the same numbers in each test run. The generator stands outside the
    // loop, so a round named by the trace depends on the rounds before it.
    std::mt19937 random(19960101);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TerminalScreen screen(24, 200);  // wide enough: no answer wraps
        ScreenSink sink(screen);
        sink.put(prompt);
        PlainLineDisplay display(sink);
        LineEditor editor;
        typeRandomKeys(editor, display, random, 60);
        display.finish();
        EXPECT_EQ(sink.written.find('\x1b'), std::string::npos);
        const std::vector<std::string> rows = screen.rows();
        // Asserted, not just expected, because rows[0] may be read only if the row exists.
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0], prompt + editor.text());
    }
}

}  // namespace
}  // namespace morvik
