// morvik-send, the real program, with the simulated TNC on the device: the
// TNC takes the DAY line as a clock set, its CR at the moment the line would
// start sending, and its clock then reads the stamp's time.
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/send_device.h"
#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Runs the built morvik-send as a child process against a simulated TNC on a pseudo-terminal and
// checks both ends: the child's output and exit status, and the bytes, lines and terminal speed on
// the TNC's side. A run needs the TNC first, then a directory whose MORVIK.BAT holds the mode
// argument and a stamp a moment ahead; the program starts in that directory with the TNC's path as
// its last argument. sendTo does this for the later tests. The first test does it by hand, because
// it compares the arrival of the CR with the target time.
TEST(SendToTnc, TheTncTakesTheStampAtItsCarriageReturn) {
    struct Case {
        TncBehaviour behaviour;
        const char* modeArgument;
        // Both modes take ten bits a character: start + 8 + stop, or start + 7 + parity + stop. So
        // 220 bits last 220/9600 s = 22.917 ms or 220/1200 s = 183.333 ms. The 22 are five
        // backspaces, "DAY " with its blank, twelve for the stamp, and the CR; the LF behind it
        // does not count.
        std::chrono::microseconds lineTime;  // 22 characters to the end of the CR
    };
    const Case cases[] = {
        {{}, "9600,N,8,1", 22917us},
        {{.readBack = TncBehaviour::ReadBack::MonthDayYear, .echo = false}, "1200,E,7,1", 183333us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeArgument);
        SimulatedTnc tnc(c.behaviour);
        TempDir directory;
        const WallClock::time_point target = secondAhead(800ms);
        const std::string stamp = stampAt(target);
        directory.write("MORVIK.BAT", sendCommandFile(c.modeArgument, stamp, '1'));
        const PipedRun run = runPiped(Command{{MORVIK_SEND_BINARY, tnc.path()},
                                              withVariable(baseEnvironment(), kSendZone),
                                              directory.path()},
                                      PipedInput::devNull(), 15s);
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        // Fatal, since lines()[0] below needs a line to be there; a failure ends the test before
        // the remaining cases.
        ASSERT_TRUE(tnc.waitForLines(1, 5s));
        const TncCommandLine line = tnc.lines()[0];
        EXPECT_EQ(line.text, "DAY " + stamp);
        EXPECT_EQ(line.stamp, stamp);
        // A pseudo-terminal hands the bytes over at once: with the line time
        // added, the CR reaches the TNC at the stamp's moment.
        const auto error = line.carriageReturnAt + c.lineTime - target;
        // The limit is below the 22.9 ms of a line at 9600 baud: a program that began to send at
        // the stamp's moment, with no head start, would be off by +22.9 ms and fail in the faster
        // case too.
        EXPECT_LT(std::chrono::abs(error), 20ms)
            << std::chrono::duration<double, std::milli>(error).count() << " ms";
        // Compares all the input, so a byte ahead of the backspaces or a second command after the
        // LF fails here.
        EXPECT_EQ(tnc.received(), "\b\b\b\b\bDAY " + stamp + "\r\n");
    }
}

// morvik-send in the simulated TNC's directory: its report and status.
PipedRun sendTo(const SimulatedTnc& tnc, const std::string& modeArgument,
                std::vector<std::string> options = {}) {
    TempDir directory;
    // The 800 ms leave the child time to start and open the device before the line is due.
    directory.write("MORVIK.BAT", sendCommandFile(modeArgument, stampAt(secondAhead(800ms)), '1'));
    std::vector<std::string> argv{MORVIK_SEND_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tnc.path());
    return runPiped(Command{argv, withVariable(baseEnvironment(), kSendZone), directory.path()},
                    PipedInput::devNull(), 15s);
}

TEST(SendToTnc, WhatTheTncAnswersIsShownAndAnErrorFails) {
    const std::string silence =
        "morvik-send: no answer from the TNC within 1 s: it may be off, at another speed, have "
        "its echo off, or be in KISS or host mode\n";
    struct Case {
        const char* name;
        TncBehaviour behaviour;
        int status;
        std::string out;  // the report's last line
        std::string err;
    };
    // Without --verify a missing answer is no failure: Silent and Kiss exit with 0 and have their
    // notice on standard output. A refusal, EH?, exits with 1 and goes to standard error.
    const Case cases[] = {
        {"command mode", {}, 0, " | cmd:\n", ""},
        {"echo off", {.echo = false}, 0, "morvik-send: the TNC answered: cmd:\n", ""},
        {"EH?",
         {.errorAnswer = "EH?"},
         1,
         "(the line takes 22.9 ms to its CR)\n",
         "morvik-send: the TNC refused the command: EH?\n"},
        {"off", {.mode = TncBehaviour::Mode::Silent}, 0, silence, ""},
        {"KISS", {.mode = TncBehaviour::Mode::Kiss}, 0, silence, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTnc tnc(c.behaviour);
        const PipedRun run = sendTo(tnc, "9600,N,8,1");
        EXPECT_TRUE(run.exit.exitedWith(c.status)) << describe(run.exit) << run.err;
        EXPECT_TRUE(run.out.ends_with(c.out)) << run.out;
        EXPECT_EQ(run.err, c.err);
        // Holds for the silent and KISS cases too: the line goes out before the program can know
        // that no answer will come.
        EXPECT_NE(tnc.received().find("\b\b\b\b\bDAY "), std::string::npos);
    }
}

TEST(SendToTnc, VerifyReadsEachFormOfTheClockBack) {
    struct Case {
        const char* name;
        TncBehaviour behaviour;
        int status;
        const char* found;  // in the report of the measurement after the set
    };
    const Case cases[] = {
        {"DAYTIME 03-Mar-16 18:05:45",
         {.readBack = TncBehaviour::ReadBack::DaytimeWord},
         0,
         "after the set: the TNC is 0.0"},
        {"03-Mar-16 18:05:45",
         {.readBack = TncBehaviour::ReadBack::DayMonthYear},
         0,
         "after the set: the TNC is 0.0"},
        {"12/25/2026 03:10:05",
         {.readBack = TncBehaviour::ReadBack::MonthDayYear},
         0,
         "after the set: the TNC is 0.0"},
        {"DAYTIME 12/25/2026 03:10:05",
         {.readBack = TncBehaviour::ReadBack::MonthDayYearWord},
         0,
         "after the set: the TNC is 0.0"},
        {"a clock that does not take the set", {.takesClock = false}, 1, "morvik-send: "},
        {"a clock an hour behind",
         {.takesClock = false,
          .clock = std::chrono::floor<std::chrono::seconds>(
              std::chrono::local_seconds(
                  std::chrono::floor<std::chrono::seconds>(WallClock::now().time_since_epoch())) +
              2h)},
         1,
         "behind"},
        {"silent", {.mode = TncBehaviour::Mode::Silent}, 1, "no answer to DAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTnc tnc(c.behaviour);
        const PipedRun run = sendTo(tnc, "9600,N,8,1", {"--verify"});
        EXPECT_TRUE(run.exit.exitedWith(c.status)) << describe(run.exit) << run.out << run.err;
        const std::string& report = c.status == 0 ? run.out : run.err;
        EXPECT_NE(report.find(c.found), std::string::npos) << run.out << run.err;
        const std::vector<TncCommandLine> lines = tnc.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const TncCommandLine& line) { return line.text == "DAY"; }) ||
                    c.behaviour.mode != TncBehaviour::Mode::Command);
    }
}

TEST(SendToTnc, ProbeFindsTheSpeedTheTncAnswersAt) {
    SimulatedTnc tnc({.onlyAt = B1200});
    const PipedRun run = sendTo(tnc, "9600,N,8,1", {"--probe"});
    // Finding the speed still ends with 1, because the settings disagree with the TNC until
    // somebody corrects them.
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.out << run.err;
    EXPECT_EQ(run.err,
              "morvik-send: the TNC answers at 1200 baud; TNC.INI says 9600: correct its line 2\n");
    // The line is left at the file's speed.
    const termios mode = tnc.settings();
    // Reaching a TNC at 1200 means changing the terminal's speed; reading it after the child has
    // exited shows that the change was undone.
    EXPECT_EQ(::cfgetospeed(&mode), B9600);
}

// What a TNC's line takes and says that morvik-send once got wrong: each
// case failed before the answer was read after the line's own echo, and
// before the listening grew with the line's character time.
TEST(SendToTnc, TheAnswerIsReadAfterTheLinesOwnEchoForAsLongAsTheLineNeeds) {
    struct Case {
        const char* name;
        TncBehaviour behaviour;
        const char* modeArgument;
        std::vector<std::string> options;
        std::string out;  // in the report
        std::string err;  // the standard error, whole
    };
    // The clock measured after the set, or read in whole seconds where it
    // cannot be (300 baud is too slow to place the tick).
    const std::string set = "morvik-send: after the set: ";
    const Case cases[] = {
        // 28 characters of the clock's answer at 36.7 and 40 ms each do not
        // fit in a second of listening.
        {"300 baud, 7E2", {.characterBits = 11}, "300,E,7,2", {"--verify"}, set, ""},
        {"300 baud, 8E2", {.characterBits = 12}, "300,E,8,2", {"--verify"}, set, ""},
        {"300 baud, 8N1", {.characterBits = 10}, "300,N,8,1", {"--verify"}, set, ""},
        // A TNC that thinks half a second before it answers.
        {"a slow TNC", {.answerDelay = 500ms}, "9600,N,8,1", {"--verify"}, set, ""},
        {"a slow TNC at 1200 baud",
         {.answerDelay = 500ms, .characterBits = 10},
         "1200,N,8,1",
         {"--verify"},
         set,
         ""},
        // Monitored traffic between the echo and the answer is no refusal.
        {"a monitored APRS query",
         {.monitored = "N0CALL>APRS,WIDE1-1 <UI>:\r\n?APRS?\r\n"},
         "9600,N,8,1",
         {"--verify"},
         "N0CALL>APRS,WIDE1-1 <UI>: | ?APRS? | cmd:\n",
         ""},
        {"a monitored query on one line",
         {.monitored = "N0CALL-9>APRS:?WX?\r\n"},
         "9600,N,8,1",
         {},
         "| N0CALL-9>APRS:?WX? | cmd:\n",
         ""},
        // What waited in the input before the line went is no answer.
        {"a stale refusal", {.stale = "EH?\r\ncmd:"}, "9600,N,8,1", {}, " | cmd:\n", ""},
        {"a stale prompt", {.stale = "cmd:"}, "9600,N,8,1", {"--verify"}, set, ""},
        // The echo or another prompt shows the speed and the device.
        {"the prompt >", {.prompt = ">"}, "9600,N,8,1", {"--probe", "--verify"}, set, ""},
        {"the prompt CMD>", {.prompt = "CMD>"}, "9600,N,8,1", {"--probe"}, " | CMD>\n", ""},
        {"echo on, no prompt", {.prompt = ""}, "9600,N,8,1", {"--probe"}, "answered: DAY ", ""},
        // Echo off: a line end alone.
        {"echo off, a line end",
         {.echo = false, .prompt = "\r\n"},
         "9600,N,8,1",
         {},
         "morvik-send: no answer, only a line end: the TNC may have its echo off; --verify reads "
         "its clock back\n",
         ""},
        {"another speed, then --verify",
         {.onlyAt = B1200},
         "9600,N,8,1",
         {"--probe", "--verify"},
         "",
         "morvik-send: the TNC answers at 1200 baud; TNC.INI says 9600: correct its line 2\n"
         "morvik-send: the TNC's clock was not read back: it answers at 1200 baud, not at the "
         "9600 of TNC.INI\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTnc tnc(c.behaviour);
        const PipedRun run = sendTo(tnc, c.modeArgument, c.options);
        EXPECT_TRUE(run.exit.exitedWith(c.err.empty() ? 0 : 1))
            << describe(run.exit) << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_EQ(run.err, c.err);
        const std::vector<TncCommandLine> lines = tnc.lines();
        // No probing where the echo or a prompt came: the line and, with
        // --verify, the queries of the measurements before and after it only.
        if (c.behaviour.onlyAt == std::nullopt) {
            const bool verify =
                std::find(c.options.begin(), c.options.end(), "--verify") != c.options.end();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const TncCommandLine& line) { return line.stamp; }),
                      1);
            for (const TncCommandLine& line : lines) {
                EXPECT_TRUE(line.stamp || (verify && line.text == "DAY")) << line.text;
            }
            EXPECT_TRUE(verify || lines.size() == 1U) << lines.size();
        }
    }
}

TEST(SendToTnc, VerifyAtAFewHundredBaudTakesOffTheAnswersTimeOnTheLine) {
    // A TNC whose clock the set does not change, a little behind the PC's,
    // at 300 baud: its answer takes 1.2 s on the line, once counted as its
    // lag ("2.1 s behind" for a TNC 0.4 s behind, "3.0 s" for one 2.1 s).
    struct Case {
        std::chrono::milliseconds behind;
        int status;
    };
    for (const Case& c : {Case{400ms, 0}, Case{2100ms, 1}}) {
        SCOPED_TRACE(c.behind.count());
        SimulatedTnc tnc(
            {.takesClock = false, .characterBits = 10, .clockOffset = -c.behind, .zone = 3h});
        const PipedRun run = sendTo(tnc, "300,N,8,1", {"--verify"});
        EXPECT_TRUE(run.exit.exitedWith(c.status)) << describe(run.exit) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_NE(run.out.find(": set\n"), std::string::npos) << run.out;
            continue;
        }
        // "1.6 to 2.6 s behind": the range holds the TNC's 2.1 s.
        double nearest = 0;
        double farthest = 0;
        const std::size_t at = run.err.find(" s behind");
        ASSERT_NE(at, std::string::npos) << run.err;
        const std::size_t from = run.err.rfind(": ", at);
        ASSERT_EQ(std::sscanf(run.err.c_str() + from, ": %lf to %lf s behind", &nearest, &farthest),
                  2)
            << run.err;
        EXPECT_LE(nearest, 2.1 + 0.05) << run.err;
        EXPECT_GE(farthest, 2.1 - 0.05) << run.err;
    }
}

TEST(SendToTnc, ATncInKissModeIsBroughtOutAndGetsTheLineAgain) {
    SimulatedTnc tnc({.mode = TncBehaviour::Mode::Kiss});
    const PipedRun run = sendTo(tnc, "9600,N,8,1", {"--probe", "--verify"});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("morvik-send: the TNC answers at 9600 baud, once out of KISS mode, as "
                           "TNC.INI says\n"
                           "morvik-send: the TNC was in KISS mode and is now in command mode: put "
                           "it back with your KISS program's setup\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("morvik-send: after the set: the TNC is 0."), std::string::npos)
        << run.out;
    EXPECT_EQ(tnc.mode(), TncBehaviour::Mode::Command);
    // The line sent again, with a fresh stamp the TNC took, then only the
    // requests of the measurement after the set.
    const std::vector<TncCommandLine> lines = tnc.lines();
    const auto set = std::find_if(lines.rbegin(), lines.rend(),
                                  [](const TncCommandLine& line) { return line.stamp; });
    ASSERT_NE(set, lines.rend());
    ASSERT_NE(set, lines.rbegin());
    for (auto after = lines.rbegin(); after != set; ++after) {
        EXPECT_EQ(after->text, "DAY");
    }
    ASSERT_TRUE(tnc.clockNow().has_value());
}

}  // namespace
}  // namespace morvik::test
