// Job control while the system console reads from a terminal: a stop gives
// the terminal its own settings back for the stop, and the program, once
// continued, reads on with the raw settings. Driven with the line test
// program, which prints each line it reads as "line:" and the line's bytes
// in hex.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/terminal_screen.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

Command lineTool(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), MORVIK_LINE_TOOL);
    return Command{std::move(arguments), withVariable(baseEnvironment(), "TERM=xterm"), {}};
}

bool rawNow(const PtySession& session) {
    return (session.settings().c_lflag & static_cast<tcflag_t>(ECHO | ICANON)) == 0;
}

// The raw settings come back once the program has been continued; keys sent
// before that would meet the terminal's own line editing.
bool waitUntilRaw(const PtySession& session) {
    for (int i = 0; i < 1000 && !rawNow(session); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return rawNow(session);
}

// What the program prints for the line "abc".
const char* const kReportOfAbc = "line:616263\r\n";

TEST(JobControl, AStopWhileALineIsTypedRestoresTheTerminalAndTypingGoesOnAfterIt) {
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(signalNumber);
        PtySession session(lineTool());
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab");
        ASSERT_TRUE(session.waitFor("ab"));
        ASSERT_TRUE(rawNow(session));
        session.signal(signalNumber);
        ASSERT_TRUE(session.waitForStop()) << describe(session.wait());
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        session.signal(SIGCONT);
        ASSERT_TRUE(waitUntilRaw(session));
        session.send("c\r");
        EXPECT_TRUE(session.waitFor(kReportOfAbc)) << testing::PrintToString(session.output());
        session.send("\x03");  // the break key ends the program
        const ExitInfo exit = session.wait();
        EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

TEST(JobControl, AStopDuringTheKeyWaitRestoresTheTerminalAndTheKeyEndsTheWaitAfterIt) {
    PtySession session(lineTool({"--wait"}));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\r");
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(600ms);  // past the pause, into the wait itself
    ASSERT_TRUE(rawNow(session));
    session.signal(SIGTSTP);
    ASSERT_TRUE(session.waitForStop()) << describe(session.wait());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    session.signal(SIGCONT);
    ASSERT_TRUE(waitUntilRaw(session));
    session.send("x");
    ASSERT_TRUE(session.waitFor("key")) << testing::PrintToString(session.output());
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    EXPECT_EQ(session.output().find('x'), std::string::npos);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

struct StopCase {
    const char* name;
    bool ctrlZ;  // else SIGTSTP from outside
};
const StopCase kStops[] = {{"Ctrl-Z", true}, {"SIGTSTP", false}};

void stop(PtySession& session, const StopCase& how) {
    if (how.ctrlZ) {
        session.send("\x1a");
    } else {
        session.signal(SIGTSTP);
    }
}

// What the terminal received since `from`.
std::string since(const PtySession& session, std::size_t from) {
    return session.output().substr(from);
}

// As a shell's line editor does: the line is left below the answer, the
// terminal's own settings and colour are back while the program is stopped;
// continued, it has its raw settings and its colour again and draws the
// prompt's row and the answer again, and typing goes on.
TEST(JobControl, SuspendsDuringAnAnswerAndDrawsItAgainWhenContinued) {
    for (const StopCase& how : kStops) {
        SCOPED_TRACE(how.name);
        PtySession session(lineTool({"--colour"}));
        ASSERT_TRUE(session.waitFor("> "));
        session.send("abc\x1b[D");
        ASSERT_TRUE(session.waitFor("\x1b[1D"));
        const std::size_t beforeStop = session.output().size();
        stop(session, how);
        ASSERT_TRUE(session.waitForStop()) << describe(session.wait());
        session.drain(100ms);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        // To the end of the answer, a line end, and the terminal's colour.
        EXPECT_EQ(since(session, beforeStop), "\x1b[1C\r\n\x1b[39m")
            << testing::PrintToString(since(session, beforeStop));
        const std::size_t beforeContinue = session.output().size();
        session.signal(SIGCONT);
        ASSERT_TRUE(waitUntilRaw(session));
        ASSERT_TRUE(session.waitFor("> abc\x1b[1D")) << testing::PrintToString(session.output());
        EXPECT_EQ(since(session, beforeContinue), "\x1b[93m\r> abc\x1b[1D")
            << testing::PrintToString(since(session, beforeContinue));
        session.send("X\r");
        ASSERT_TRUE(session.waitFor("line:616258\r\n")) << testing::PrintToString(session.output());
        test::TerminalScreen screen(24, 80);
        screen.feed(session.output());
        EXPECT_EQ(screen.errors(), "");
        EXPECT_EQ(screen.text(), "> abc\n> abX\nline:616258\n>\n");
        session.send("\x03");
        EXPECT_TRUE(session.wait().exitedWith(130));
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

TEST(JobControl, SuspendsDuringTheKeyWaitWithTheTerminalsColour) {
    for (const StopCase& how : kStops) {
        SCOPED_TRACE(how.name);
        PtySession session(lineTool({"--colour", "--wait"}));
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab\r");
        ASSERT_TRUE(session.waitFor("wait:"));
        session.drain(600ms);  // past the pause, into the wait itself
        const std::size_t beforeStop = session.output().size();
        stop(session, how);
        ASSERT_TRUE(session.waitForStop()) << describe(session.wait());
        session.drain(100ms);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_EQ(since(session, beforeStop), "\x1b[39m");
        session.signal(SIGCONT);
        ASSERT_TRUE(waitUntilRaw(session));
        ASSERT_TRUE(session.waitFor("\x1b[93m"));
        session.send("x");
        ASSERT_TRUE(session.waitFor("key")) << testing::PrintToString(session.output());
        EXPECT_TRUE(session.wait().exitedWith(0));
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// Ignored when the program started, SIGTSTP stays ignored: no stop, and the
// line goes on being typed in raw mode.
TEST(JobControl, AnIgnoredStopSignalStaysIgnored) {
    const Command command{{"/bin/sh", "-c", R"(trap '' TSTP; exec "$0")", MORVIK_LINE_TOOL},
                          withVariable(baseEnvironment(), "TERM=xterm"),
                          {}};
    PtySession session(command);
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab");
    ASSERT_TRUE(session.waitFor("ab"));
    session.signal(SIGTSTP);
    session.send("c\r");
    EXPECT_TRUE(session.waitFor(kReportOfAbc)) << testing::PrintToString(session.output());
    EXPECT_TRUE(rawNow(session));
    EXPECT_FALSE(session.waitForStop(0ms));
    session.send("\x03");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

}  // namespace
}  // namespace morvik::test
