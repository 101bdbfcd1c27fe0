// Typing a line on the real console: key events in, the answer and the
// screen buffer out.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "support/edit_cases.h"
#include "win32/console/console_driver.h"
#include "win32/console/console_test_keys.h"
#include "win32/console/standard_streams.h"

namespace morvik {
namespace {

using test::ConsoleDriver;
using test::press;
using test::pressEnter;
using test::withDeadline;

// The line is captured by reference from another thread. That holds because withDeadline returns
// only after joining the thread, and otherwise ends the process.
std::string readLine(Console& console, std::string_view prompt) {
    std::string line;
    withDeadline([&] { line = console.readLine(prompt); });
    return line;
}

// One row of the table below. The keys are a function because these cases need events that a
// script of named keys is not used for here, such as repeat counts and key releases alone.
struct EditCase {
    const char* name;
    std::function<void(ConsoleDriver&)> keys;  // before Enter
    std::string answer;
    std::string row;  // the prompt's row afterwards
};

// Presses the keys of a script on the console, Enter included.
void pressKeys(ConsoleDriver& driver, std::string_view script) {
    using Name = test::ScriptKey::Name;
    for (const test::ScriptKey& key : test::namedKeys(script)) {
        // Backspace, Esc, Tab and Enter carry a control character along with their virtual key;
        // the arrows, Home, End, Ins and Del carry 0.
        switch (key.name) {
            case Name::Character:
                driver.type(std::string(1, key.character));
                break;
            case Name::Left:
                press(driver, VK_LEFT);
                break;
            case Name::Right:
                press(driver, VK_RIGHT);
                break;
            case Name::Home:
                press(driver, VK_HOME);
                break;
            case Name::End:
                press(driver, VK_END);
                break;
            case Name::Ins:
                press(driver, VK_INSERT);
                break;
            case Name::Del:
                press(driver, VK_DELETE);
                break;
            case Name::BS:
                press(driver, VK_BACK, L'\b');
                break;
            case Name::Esc:
                press(driver, VK_ESCAPE, 0x1b);
                break;
            case Name::Tab:
                press(driver, VK_TAB, L'\t');
                break;
            case Name::Enter:
                pressEnter(driver);
                break;
        }
    }
}

// The prompt's row once the line is entered: the prompt and the line,
// without trailing blanks.
std::string promptRow(std::string_view line) {
    std::string row = "> " + std::string(line);
    // ConsoleDriver::row drops blanks at the end, so the expected text must too. With an empty
    // line, "> " becomes ">"; the ">" is always found, so the position is never npos.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

TEST(ConsoleLineInputWin32Test, MakesTheEditsOfEveryLineInput) {
    for (const test::EditCase& c : test::kEditCases) {
        // A new driver for each case gives a blank screen with the cursor at the top, which is why
        // the prompt is expected on row 0. It is declared before the console so that it is
        // destroyed after it.
        ConsoleDriver driver;
        ASSERT_TRUE(driver.ready()) << "these tests need a console";
        const auto console = makeSystemConsole();
        // The whole script waits in the input queue before reading starts; the read then works
        // through it without any timing between threads.
        pressKeys(driver, c.keys);
        EXPECT_EQ(readLine(*console, "> "), c.line) << c.keys;
        EXPECT_EQ(driver.row(0), promptRow(c.line)) << c.keys;
        EXPECT_EQ(driver.cursor().X, 0) << c.keys;
        EXPECT_EQ(driver.cursor().Y, 1) << c.keys;
    }
}

// The keys that only the console sends: repeats, characters beyond ASCII,
// keys and events of no meaning to the line, Alt with the keypad digits.
TEST(ConsoleLineInputWin32Test, KeysEditTheLineOnTheScreen) {
    using D = ConsoleDriver;
    const EditCase cases[] = {
        {"a held key repeats", [](D& d) { d.key('X', L'x', 0, 3); }, "xxx", "> xxx"},
        {"a character beyond ASCII is refused",
         [](D& d) {
             d.type("a");
             // The refused character stands between two accepted ones, so the test also shows that
             // typing goes on after it.
             press(d, 'E', 0x00e9);
             d.type("b");
         },
         "ab", "> ab"},
        {"other keys and events change nothing",
         [](D& d) {
             d.type("a");
             press(d, VK_F1);
             press(d, VK_UP);
             press(d, VK_SHIFT, 0, SHIFT_PRESSED);
             d.mouseMove();
             d.type("b");
         },
         "ab", "> ab"},
        {"Alt and keypad digits",
         [](D& d) {
             d.type("a");
             // Windows delivers a character composed with Alt and the keypad in the release of the
             // Alt key, so this one key-up event must count as typing "Z", although other releases
             // add nothing.
             d.key(VK_MENU, L'Z', 0, 1, false);
         },
         "aZ", "> aZ"},
    };
    for (const EditCase& c : cases) {
        ConsoleDriver driver;
        ASSERT_TRUE(driver.ready()) << "these tests need a console";
        const auto console = makeSystemConsole();
        c.keys(driver);
        pressEnter(driver);
        EXPECT_EQ(readLine(*console, "> "), c.answer) << c.name;
        EXPECT_EQ(driver.row(0), c.row) << c.name;
        EXPECT_EQ(driver.cursor().X, 0) << c.name;
        EXPECT_EQ(driver.cursor().Y, 1) << c.name;
    }
}

TEST(ConsoleLineInputWin32Test, TheLineHoldsAtMost255CharactersAndRingsForMore) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    // One repeat more than the line holds, so the last one has to be dropped.
    driver.key('A', L'a', 0, 256);
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), std::string(255, 'a'));
    // "> " and 78, then 80, 80 and 17: nothing beyond the 255th.
    EXPECT_EQ(driver.row(2), std::string(80, 'a'));
    // The prompt and 255 characters fill 257 cells: three full rows of 80 and 17 on the fourth.
    // Enter then puts the cursor on row 4.
    EXPECT_EQ(driver.row(3), std::string(17, 'a'));
    EXPECT_EQ(driver.cursor().Y, 4);
}

TEST(ConsoleLineInputWin32Test, TypeAheadIsKeptForTheNextLine) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    driver.type("ab");
    pressEnter(driver);
    driver.type("q");
    pressEnter(driver);
    // Both answers are already queued, so this read must stop at the first Enter and leave "q" and
    // its Enter for the second.
    EXPECT_EQ(readLine(*console, "1>"), "ab");
    EXPECT_EQ(readLine(*console, "2>"), "q");
    EXPECT_EQ(driver.row(0), "1>ab");
    EXPECT_EQ(driver.row(1), "2>q");
}

TEST(ConsoleLineInputWin32Test, ALongLineWrapsAndIsEditedAcrossTheMargin) {
    ConsoleDriver driver(20, 10);
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    // With 20 columns and a prompt of 2, the 18 letters "a" to "r" fill row 0 and the 7 from "s"
    // to "y" go to row 1.
    driver.type("abcdefghijklmnopqrstuvwxy");
    press(driver, VK_HOME);
    driver.type("X");
    press(driver, VK_END);
    // End puts the cursor at index 25; eight steps left bring it to index 17, the "r", back across
    // the margin. Typing replaces the character there, as "X" replaced the "a".
    for (int i = 0; i < 8; ++i) {
        press(driver, VK_LEFT);
    }
    driver.type("Y");  // over the "r" in the last column of the first row
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), "XbcdefghijklmnopqYstuvwxy");
    EXPECT_EQ(driver.row(0), "> XbcdefghijklmnopqY");
    EXPECT_EQ(driver.row(1), "stuvwxy");
    EXPECT_EQ(driver.cursor().Y, 2);
}

// The buffer widens while a wrapped answer is typed; Esc and typing then
// leave the prompt and the new answer alone on the screen.
TEST(ConsoleLineInputWin32Test, FollowsANewBufferWidthDuringAnAnswer) {
    ConsoleDriver driver(20, 10);
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    std::string line;
    // A thread of the test's own instead of the readLine helper, since the resize has to happen
    // while the read is still waiting.
    std::thread reader([&] { line = console->readLine("> "); });
    driver.type("abcdefghijklmnopqrstuvwxy");
    // Waiting for the second row makes sure that the answer is drawn at the old width before the
    // buffer changes. The result is only kept here, not yet asserted.
    const bool drawn = test::eventually([&] { return driver.row(1) == "stuvwxy"; });
    driver.resize(40);
    press(driver, VK_ESCAPE);
    driver.type("xyz");
    pressEnter(driver);
    // The join comes before the assertion because a failed ASSERT returns from the test, and
    // destroying a joinable thread would end the program. Enter has been sent by now, so the read
    // can finish.
    reader.join();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(line, "xyz");
    EXPECT_EQ(driver.row(0), "> xyz");
    EXPECT_EQ(driver.row(1), "");
    EXPECT_EQ(driver.cursor().Y, 1);
}

TEST(ConsoleLineInputWin32Test, BackspaceWorksBackOverTheMargin) {
    ConsoleDriver driver(20, 10);
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    driver.type("abcdefghijklmnopqrs");  // one past the first row
    // The 19 letters and the prompt take 21 cells, so "s" stands alone on row 1. The first
    // Backspace removes it there, the second removes "r" from the last column of row 0.
    press(driver, VK_BACK, L'\b');
    press(driver, VK_BACK, L'\b');
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), "abcdefghijklmnopq");
    EXPECT_EQ(driver.row(0), "> abcdefghijklmnopq");
    EXPECT_EQ(driver.row(1), "");
    EXPECT_EQ(driver.cursor().Y, 1);
}

TEST(ConsoleLineInputWin32Test, AnAnswerEndingAtTheMarginLeavesNoEmptyLine) {
    ConsoleDriver driver(20, 10);
    ASSERT_TRUE(driver.ready());
    auto console = makeSystemConsole();
    driver.type("abcdefghijklmnopqr");  // "> " and 18: the row is full
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), "abcdefghijklmnopqr");
    console->writeLine("next");
    console.reset();
    EXPECT_EQ(driver.row(0), "> abcdefghijklmnopqr");
    // "next" directly below shows that the full row and Enter together moved the cursor down one
    // row, not two.
    EXPECT_EQ(driver.row(1), "next");
}

TEST(ConsoleLineInputWin32Test, APromptEndingAtTheMarginLeavesNoEmptyLineEither) {
    ConsoleDriver driver(20, 10);
    ASSERT_TRUE(driver.ready());
    auto console = makeSystemConsole();
    pressEnter(driver);
    const std::string prompt = "Enter baud rate    >";
    // Guards the premise of the test: the prompt alone must fill the 20 columns exactly.
    ASSERT_EQ(prompt.size(), 20U);
    EXPECT_EQ(readLine(*console, prompt), "");
    console->writeLine("next");
    console.reset();
    EXPECT_EQ(driver.row(0), prompt);
    EXPECT_EQ(driver.row(1), "next");
}

TEST(ConsoleLineInputWin32Test, EditingFollowsTheLineWhenTheScreenScrolls) {
    ConsoleDriver driver(20, 3);
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    console->writeLine("one");
    console->writeLine("two");
    // The prompt starts on row 2, the last one. Wrapping scrolls the screen by one and moves the
    // prompt to row 1, so Home has to follow it there.
    driver.type("abcdefghijklmnopqrstuvwxy");  // scrolls "one" away
    press(driver, VK_HOME);
    driver.type("X");
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), "Xbcdefghijklmnopqrstuvwxy");
    // Enter on the last row scrolls once more, taking "two" away and leaving the prompt on row 0.
    EXPECT_EQ(driver.row(0), "> Xbcdefghijklmnopqr");
    EXPECT_EQ(driver.row(1), "stuvwxy");
}

TEST(ConsoleLineInputWin32Test, TheConsoleModesAreRestoredAfterALine) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    // Both modes are noted before the console is made, so a change made by its construction and
    // left in place would be caught too.
    const DWORD input = driver.inputMode();
    const DWORD screen = driver.screenMode();
    const auto console = makeSystemConsole();
    driver.type("abc");
    pressEnter(driver);
    readLine(*console, "> ");
    EXPECT_EQ(driver.inputMode(), input);
    EXPECT_EQ(driver.screenMode(), screen);
}

TEST(ConsoleLineInputWin32Test, TheConsoleIsInteractive) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    EXPECT_TRUE(makeSystemConsole()->isInteractive());
}

TEST(ConsoleLineInputWin32Test, WithOutputRedirectedTheAnswerGoesToItAsText) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    test::TempOutput output;
    std::unique_ptr<Console> console;
    // Only the making of the console runs with the file as standard output; it keeps that handle,
    // while keys still come from the driver's input.
    output.asStandardOutput([&] { console = makeSystemConsole(); });
    EXPECT_FALSE(console->isInteractive());
    driver.type("abc");
    press(driver, VK_LEFT);
    // Left puts the cursor between "b" and "c", so Backspace removes the "b".
    press(driver, VK_BACK, L'\b');
    pressEnter(driver);
    EXPECT_EQ(readLine(*console, "> "), "ac");
    console.reset();
    // The file gets the prompt and the finished answer alone: no echo of the removed "b" and no
    // cursor movement.
    EXPECT_EQ(output.bytes(), "> ac\r\n");
}

}  // namespace
}  // namespace morvik
