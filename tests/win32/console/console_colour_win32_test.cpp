// Colours and text on the real console.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "console/console.h"
#include "win32/console/console_driver.h"

namespace morvik {
namespace {

using test::ConsoleDriver;

// The three foreground bits add up to 7 and the blue background is 0x10, so the value is 0x17.
// Tests compare whole attribute words, so a colour change that lost the background would show.
constexpr WORD kWhiteOnBlue = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

class ConsoleColourWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // driver that is not ready.
        ASSERT_TRUE(driver_.ready()) << "these tests need a console";
        ::SetConsoleTextAttribute(driver_.screen(), kWhiteOnBlue);
    }
    // The environment belongs to the whole process, so a NO_COLOR set by one test must not last
    // into the next.
    void TearDown() override { _putenv_s("NO_COLOR", ""); }

    ConsoleDriver driver_;
};

TEST_F(ConsoleColourWin32Test, ColoursChangeTheForegroundOnlyAndLaterTextOnly) {
    auto console = makeSystemConsole();
    console->writeText("a");
    console->setColour(Colour::Red);
    console->writeText("b");
    console->setColour(Colour::Yellow);
    console->writeText("c");
    console->setColour(Colour::BrightWhite);
    console->writeText("d");
    // The same colour is set a second time: "e" must come out just as "d" did.
    console->setColour(Colour::BrightWhite);
    console->writeText("e");
    console.reset();
    EXPECT_EQ(driver_.row(0), "abcde");
    EXPECT_EQ(driver_.attributeAt(0, 0), kWhiteOnBlue);
    // Each letter sits in the column of its place in "abcde", so "b" is at column 1 with 0x10 | 4
    // = 0x14.
    EXPECT_EQ(driver_.attributeAt(1, 0), BACKGROUND_BLUE | 4);
    EXPECT_EQ(driver_.attributeAt(2, 0), BACKGROUND_BLUE | 14);
    EXPECT_EQ(driver_.attributeAt(3, 0), BACKGROUND_BLUE | 15);
    EXPECT_EQ(driver_.attributeAt(4, 0), BACKGROUND_BLUE | 15);
}

TEST_F(ConsoleColourWin32Test, TheColourFoundIsPutBackAtTheEnd) {
    auto console = makeSystemConsole();
    console->setColour(Colour::Yellow);
    console->writeText("y");
    // Checked while the console still lives; without it, the last check would also pass if the
    // colour had never changed.
    EXPECT_EQ(driver_.currentAttributes(), BACKGROUND_BLUE | 14);
    console.reset();
    EXPECT_EQ(driver_.currentAttributes(), kWhiteOnBlue);
}

// Ctrl-C that comes while no line is typed ends the process (the test
// program keeps running by a handler of its own): the colour is put back
// first.
TEST_F(ConsoleColourWin32Test, TheColourFoundIsPutBackOnCtrlCOutsideLineInput) {
    auto console = makeSystemConsole();
    console->setColour(Colour::Yellow);
    console->writeText("y");
    ASSERT_EQ(driver_.currentAttributes(), BACKGROUND_BLUE | 14);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The system runs control handlers on a thread of their own, so the change is polled for. The
    // console still exists here, so its destruction cannot be what restores the colour.
    EXPECT_TRUE(test::eventually([&] { return driver_.currentAttributes() == kWhiteOnBlue; }));
}

TEST_F(ConsoleColourWin32Test, NoColourWithNoColorSet) {
    _putenv_s("NO_COLOR", "1");
    auto console = makeSystemConsole();
    console->setColour(Colour::Red);
    console->writeText("r");
    EXPECT_EQ(driver_.currentAttributes(), kWhiteOnBlue);
    console.reset();
    EXPECT_EQ(driver_.attributeAt(0, 0), kWhiteOnBlue);
}

TEST_F(ConsoleColourWin32Test, LineEndsAndTheBellTakeNoCells) {
    auto console = makeSystemConsole();
    console->writeLine("one");
    // Two bells sound within this row, one inside the text and one by bell(), yet the row must
    // read "two" with no gap.
    console->writeText("t\aw");
    console->bell();
    console->writeLine("o");
    console->writeLine();
    console->writeText("x");
    console.reset();
    EXPECT_EQ(driver_.row(0), "one");
    EXPECT_EQ(driver_.row(1), "two");
    EXPECT_EQ(driver_.row(2), "");
    EXPECT_EQ(driver_.row(3), "x");
    EXPECT_EQ(driver_.cursor().X, 1);
    EXPECT_EQ(driver_.cursor().Y, 3);
}

}  // namespace
}  // namespace morvik
