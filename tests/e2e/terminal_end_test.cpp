// How a run of the real program ends on a terminal other than in order: a
// failure report with its key wait, a signal while it reads, the terminal
// hung up. The terminal is left as it was found and the files are not
// touched.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "signals/ending_signals_posix.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Neither gone nor ended and waiting to be reaped.
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    std::string state;
    // pid, (command name without blanks here), state
    stat >> field >> field >> state;
    return stat && state != "Z";
}

bool rawNow(const PtySession& session) {
    return (session.settings().c_lflag & static_cast<tcflag_t>(ECHO | ICANON)) == 0;
}

// A SIGQUIT would otherwise leave a core file behind.
void noCoreFiles() {
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
}

// AddressSanitizer's own handlers of these take the signal over once the
// terminal is restored: they report and exit.
bool sanitizerTakes(int signalNumber) {
    return kBuiltWithSanitizers &&
           (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE);
}

enum class Reading { Answer, KeyWait };

// The files for a run that comes to read: no settings file, so the setup
// asks; or the key wait after the report of a command file that cannot be
// opened (a directory of that name).
void prepare(const TempDir& directory, Reading reading) {
    if (reading == Reading::KeyWait) {
        directory.write("TNC.INI", kValidSettingsFile);
        std::filesystem::create_directory(directory.file("MORVIK.BAT"));
    }
}

// Takes the run to where it reads: an answer half typed, or the key wait.
::testing::AssertionResult reachReading(PtySession& session, Reading reading) {
    if (reading == Reading::KeyWait) {
        if (!session.waitFor("Hit any key to return to system")) {
            return ::testing::AssertionFailure() << session.output();
        }
        session.drain(600ms);  // past the pause, into the wait itself
        return ::testing::AssertionSuccess();
    }
    if (!session.waitFor("(Y/N) >")) {
        return ::testing::AssertionFailure() << session.output();
    }
    session.send("y\r");
    if (!session.waitFor("Enter baud rate >")) {
        return ::testing::AssertionFailure() << session.output();
    }
    session.send("96");
    if (!session.waitFor("96")) {
        return ::testing::AssertionFailure() << session.output();
    }
    return ::testing::AssertionSuccess();
}

// The files as prepare() left them.
void expectFilesUntouched(const TempDir& directory, Reading reading) {
    if (reading == Reading::KeyWait) {
        EXPECT_EQ(directory.read("TNC.INI"), kValidSettingsFile);
        EXPECT_TRUE(std::filesystem::is_directory(directory.file("MORVIK.BAT")));
    } else {
        EXPECT_FALSE(std::filesystem::exists(directory.file("TNC.INI")));
        EXPECT_FALSE(std::filesystem::exists(directory.file("MORVIK.BAT")));
    }
}

const char* nameOf(Reading reading) {
    return reading == Reading::KeyWait ? "key wait" : "typing an answer";
}

TEST(FailureOnATerminal, IsFollowedByTheKeyWaitAndEndsAfterOneUnechoedKey) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* name;
        void (*prepare)(const TempDir&);
        std::vector<std::pair<const char*, const char*>> dialog;  // prompt, answer
        const char* report;
    };
    const Case cases[] = {
        {"a command file that cannot be opened",
         [](const TempDir& d) {
             d.write("TNC.INI", kValidSettingsFile);
             std::filesystem::create_directory(d.file("MORVIK.BAT"));
         },
         {},
         "Path/File access error in MORVIK.BAT"},
        {"a settings file that cannot be written, after the setup",
         [](const TempDir& d) { std::filesystem::create_directory(d.file("TNC.INI")); },
         {{"(Y/N) >", "y\r"},
          {"Enter baud rate >", "9600\r"},
          {"Enter COM port number >", "1\r"},
          {"(Y/N) >", "n\r"},
          {"Press ENTER when ready ...", "\r"}},
         "Path/File access error in TNC.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        c.prepare(directory);
        PtySession session(morvikIn(directory));
        for (const auto& [prompt, answer] : c.dialog) {
            ASSERT_TRUE(session.waitFor(prompt)) << session.output();
            session.send(answer);
        }
        ASSERT_TRUE(session.waitFor("Hit any key to return to system")) << session.output();
        session.drain(1s);  // past the pause, whose type-ahead is dropped
        EXPECT_TRUE(isRunning(session.pid()));
        EXPECT_EQ(session.unmatchedOutput(), "");
        session.send("x");
        const ExitInfo exit = session.wait();
        EXPECT_TRUE(exit.exitedWith(1)) << describe(exit);
        EXPECT_EQ(asWritten(session.unmatchedOutput()), "\r\n\x1b[39m");
        const std::string shown = asWritten(session.output());
        EXPECT_NE(shown.find("\r\n" + std::string(c.report) +
                             "\r\n\r\nHit any key to return to system\r\n"),
                  std::string::npos)
            << testing::PrintToString(shown);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_EQ(session.pendingInput(), 0);
        EXPECT_EQ(occurrences(shown, kSettingsNotFound), c.dialog.empty() ? 0U : 1U);
    }
}

// The signal comes while the run reads; the terminal's settings and its
// colour come back, and the program ends by that signal.
void expectRestoredAndEndedBy(Reading reading, int signalNumber) {
    SCOPED_TRACE(std::string(nameOf(reading)) + ", signal " + std::to_string(signalNumber));
    TempDir directory;
    prepare(directory, reading);
    // Killed runs take the real clock (see fixedClockEnvironment).
    PtySession session(morvikIn(directory, realClockEnvironment()));
    ASSERT_TRUE(reachReading(session, reading));
    EXPECT_TRUE(rawNow(session));
    session.drain(50ms);
    const std::size_t before = session.output().size();
    session.signal(signalNumber);
    const ExitInfo exit = session.wait();
    if (!sanitizerTakes(signalNumber)) {
        EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
    }
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    // (Then the sanitizer's report, where it takes the signal.)
    const std::string after = session.output().substr(before);
    EXPECT_EQ(sanitizerTakes(signalNumber) ? after.substr(0, 5) : after, "\x1b[39m");
    expectFilesUntouched(directory, reading);
}

TEST(SignalOnATerminal, RestoresTheTerminalThenEndsTheProgramBySignal) {
    noCoreFiles();
    for (const Reading reading : {Reading::Answer, Reading::KeyWait}) {
        for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
            expectRestoredAndEndedBy(reading, signalNumber);
        }
    }
}

// Every one of them, while an answer is typed.
TEST(SignalOnATerminal, EverySignalThatEndsTheRunRestoresTheTerminalAndItsColour) {
    noCoreFiles();
    for (const int signalNumber : endingSignals()) {
        expectRestoredAndEndedBy(Reading::Answer, signalNumber);
    }
}

TEST(HangUpOnATerminal, EndsTheRunAtOnceAndLeavesTheFiles) {
    for (const Reading reading : {Reading::Answer, Reading::KeyWait}) {
        for (const bool hangUpSignalIgnored : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(reading)) +
                         (hangUpSignalIgnored ? ", SIGHUP ignored" : ", SIGHUP"));
            TempDir directory;
            prepare(directory, reading);
            Command command = morvikIn(directory, realClockEnvironment());
            if (hangUpSignalIgnored) {
                command.argv = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", MORVIK_BINARY};
            }
            PtySession session(command);
            ASSERT_TRUE(reachReading(session, reading));
            session.hangUp();
            const ExitInfo exit = session.wait(5s);
            // Processor time, not time passed: a run that spins on the
            // hung-up terminal until something stops it uses it all.
            EXPECT_LT(session.processorTime(), 500ms);
            if (hangUpSignalIgnored) {
                // The end of the input, reported to a terminal that is gone.
                EXPECT_TRUE(exit.exitedWith(1)) << describe(exit);
            } else {
                EXPECT_TRUE(exit.killedBy(SIGHUP)) << describe(exit);
            }
            expectFilesUntouched(directory, reading);
        }
    }
}

// A cursor position report that comes after the answer was typed ahead
// (a slow line, SSH) is waited for before the run ends and taken out of
// the input: nothing is left for the shell to read or echo.
TEST(TerminalEnd, ALateCursorReportIsReadBeforeTheRunEnds) {
    TempDir directory;
    PtySession session(morvikIn(directory, realClockEnvironment()));
    ASSERT_TRUE(session.waitFor("(Y/N) >\x1b[6n"));
    session.send("n\r");  // answered before the report comes
    std::this_thread::sleep_for(100ms);
    session.send("\x1b[9;28R");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    EXPECT_NE(session.output().find("Program terminated."), std::string::npos);
    EXPECT_EQ(session.pendingInput(), 0);
    EXPECT_EQ(session.output().find("[9;28R"), std::string::npos);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// Ended by a signal while the report is still owed: the report is read
// before the terminal gets its own settings back, so it is not echoed.
TEST(TerminalEnd, ALateCursorReportIsReadWhenASignalEndsTheRun) {
    TempDir directory;
    PtySession session(morvikIn(directory, realClockEnvironment()));
    ASSERT_TRUE(session.waitFor("(Y/N) >\x1b[6n"));
    std::this_thread::sleep_for(100ms);  // past the wait for it
    session.signal(SIGTERM);
    std::this_thread::sleep_for(50ms);
    session.send("\x1b[9;28R");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.killedBy(SIGTERM)) << describe(exit);
    EXPECT_EQ(session.pendingInput(), 0);
    EXPECT_EQ(session.output().find("[9;28R"), std::string::npos)
        << testing::PrintToString(session.output());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

}  // namespace
}  // namespace morvik::test
