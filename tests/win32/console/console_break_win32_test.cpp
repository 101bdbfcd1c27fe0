// Ctrl-C and Ctrl-Break while a line is typed on the real console, as a key
// and through the console's control handler.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "console/console.h"
#include "program/run_ends.h"
#include "win32/console/console_driver.h"
#include "win32/console/console_test_keys.h"

namespace morvik {
namespace {

using test::ConsoleDriver;
using test::eventually;
using test::press;
using test::pressCtrlC;
using test::pressEnter;
using test::withDeadline;

// Whether the console is reading keys one by one, as during line input and
// the key wait.
bool readingKeys(const ConsoleDriver& driver) {
    return (driver.inputMode() & (ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)) == 0;
}

// Runs work once the line is being read and shows the given text: keys
// such as Ctrl-C must not reach a console that still handles them itself.
void whenShown(ConsoleDriver& driver, const char* row, const std::function<void()>& work) {
    if (!eventually([&] { return readingKeys(driver) && driver.row(0) == row; })) {
        ADD_FAILURE() << "the line was not read";
        pressEnter(driver);  // lets the line end
        return;
    }
    work();
}

struct BreakCase {
    const char* name;
    std::function<void(ConsoleDriver&)> before;  // typed ahead of the line
    const char* shown;                           // the row then
    std::function<void(ConsoleDriver&)> breakKey;
    const char* row;  // the row at the end
};

TEST(ConsoleBreakWin32Test, TheBreakKeyEndsTheLineWithBreakAfterItsText) {
    using D = ConsoleDriver;
    const auto ctrlC = [](D& d) { pressCtrlC(d); };
    const BreakCase cases[] = {
        {"Ctrl-C", [](D& d) { d.type("ab"); }, "> ab", ctrlC, "> ab*Break*"},
        {"Ctrl-C with the cursor inside the line",
         [](D& d) {
             d.type("abc");
             press(d, VK_HOME);
         },
         "> abc", ctrlC, "> abc*Break*"},
        {"Ctrl-C on an empty line", [](D&) {}, ">", ctrlC, "> *Break*"},
        {"Ctrl-Break", [](D& d) { d.type("x"); }, "> x",
         [](D& d) { press(d, VK_CANCEL, 0x03, LEFT_CTRL_PRESSED); }, "> x*Break*"},
    };
    for (const BreakCase& c : cases) {
        ConsoleDriver driver;
        ASSERT_TRUE(driver.ready()) << "these tests need a console";
        const DWORD input = driver.inputMode();
        const DWORD screen = driver.screenMode();
        const auto console = makeSystemConsole();
        c.before(driver);
        std::thread typist([&] {
            whenShown(driver, c.shown, [&] {
                driver.atOnce([&] {
                    c.breakKey(driver);
                    // Typed ahead after the break: thrown away.
                    driver.type("zz");
                    pressEnter(driver);
                });
            });
        });
        EXPECT_THROW(withDeadline([&] { console->readLine("> "); }), BreakKey) << c.name;
        typist.join();
        EXPECT_EQ(driver.row(0), c.row) << c.name;
        EXPECT_EQ(driver.eventsWaiting(), 0U) << c.name;
        EXPECT_EQ(driver.inputMode(), input) << c.name;
        EXPECT_EQ(driver.screenMode(), screen) << c.name;
    }
}

// Sends a control event to the console once the line is being read and the
// keys typed so far are shown; false when the console does not send it.
bool breakWhileReading(ConsoleDriver& driver, Console& console, DWORD event) {
    bool sent = false;
    std::thread breaker([&] {
        const bool reading =
            eventually([&] { return readingKeys(driver) && driver.row(0) == "> ab"; });
        sent = reading && ::GenerateConsoleCtrlEvent(event, 0);
        if (!sent) {
            pressEnter(driver);  // lets the line end
        }
    });
    bool broken = false;
    try {
        withDeadline([&] { console.readLine("> "); });
    } catch (const BreakKey&) {
        broken = true;
    }
    breaker.join();
    EXPECT_EQ(broken, sent);
    return sent;
}

TEST(ConsoleBreakWin32Test, CtrlCThroughTheControlHandlerEndsTheLine) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const DWORD input = driver.inputMode();
    const auto console = makeSystemConsole();
    driver.type("ab");
    EXPECT_TRUE(breakWhileReading(driver, *console, CTRL_C_EVENT));
    EXPECT_EQ(driver.row(0), "> ab*Break*");
    EXPECT_EQ(driver.inputMode(), input);
}

TEST(ConsoleBreakWin32Test, CtrlBreakThroughTheControlHandlerEndsTheLine) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const auto console = makeSystemConsole();
    driver.type("ab");
    if (!breakWhileReading(driver, *console, CTRL_BREAK_EVENT)) {
        GTEST_SKIP() << "this console does not send Ctrl-Break on request";
    }
    EXPECT_EQ(driver.row(0), "> ab*Break*");
}

TEST(ConsoleBreakWin32Test, TheKeyWaitTakesOneKeyUnshownAfterDroppingTypeAhead) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const DWORD input = driver.inputMode();
    const auto console = makeSystemConsole();
    console->writeText("Hit any key to return to system");
    driver.type("abc");  // typed before the wait: dropped
    std::thread typist([&] {
        ASSERT_TRUE(eventually([&] { return readingKeys(driver) && driver.eventsWaiting() == 0; }));
        driver.atOnce([&] { driver.type("k"); });
    });
    withDeadline([&] { console->waitForKey(); });
    typist.join();
    // The wait took the key typed after the pause, not the type-ahead.
    EXPECT_EQ(driver.eventsWaiting(), 0U);
    EXPECT_EQ(driver.row(0), "Hit any key to return to system");
    EXPECT_EQ(driver.row(1), "");
    EXPECT_EQ(driver.cursor().X, 31);
    EXPECT_EQ(driver.inputMode(), input);
}

TEST(ConsoleBreakWin32Test, CtrlCAnswersTheKeyWait) {
    ConsoleDriver driver;
    ASSERT_TRUE(driver.ready());
    const DWORD input = driver.inputMode();
    const auto console = makeSystemConsole();
    driver.type("x");  // typed ahead: dropped after the pause
    std::thread breaker([&] {
        if (eventually([&] { return readingKeys(driver) && driver.eventsWaiting() == 0; })) {
            ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        } else {
            driver.type("k");
        }
    });
    withDeadline([&] { console->waitForKey(); });
    breaker.join();
    EXPECT_EQ(driver.inputMode(), input);
}

}  // namespace
}  // namespace morvik
