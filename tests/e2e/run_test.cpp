// The normal run of the real program with a valid settings file: what it
// shows, piped and on a terminal, and the command file it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

TEST(NormalRun, ShowsTheCommandAndWritesTheCommandFileByteForByte) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    // Written out here, apart from support/transcripts.h: an oracle for it.
    EXPECT_EQ(run.out, "\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver " MORVIK_VERSION_TEXT
                       "\r\n"
                       "Sending Command:  DAY 000101110000\r\n\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(directory.read("MORVIK.BAT"), kValidCommandFile);
    EXPECT_EQ(directory.read("MORVIK.BAT")->size(), 90U);
    EXPECT_EQ(directory.read("TNC.INI"), kValidSettingsFile);
}

TEST(NormalRun, TakesTheStampFromTheLocalClockOnce) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* time;
        const char* zone;
        const char* stamp;
    };
    // A stamp is two digits each for year, month, day, hour, minute and second: the time rounded
    // to the nearest second, plus one. So 14:05:37.20 rounds down to 37 and gives 38, while
    // 09:41:08.62 rounds up to 09 and gives 10. At 23:59:59 on the last day of 1999, .49 leads to
    // 00:00:00 and .70 to 00:00:01, both in the new year.
    const Case cases[] = {
        {"1996-03-07 14:05:37.20", "UTC", "960307140538"},
        {"2024-11-30 09:41:08.62", "UTC", "241130094110"},
        {"2000-01-01 10:59:59.70", "UTC", "000101110001"},
        {"1999-12-31 23:59:59.70", "UTC", "000101000001"},
        {"1999-12-31 23:59:59.49", "UTC", "000101000000"},
        // 01:59:59.60 rounds to 02:00:00, an hour that this day has not:
        // one second later is 03:00:01 daylight time.
        {"2024-03-10 01:59:59.60", "EST5EDT,M3.2.0,M11.1.0", "240310030001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // A fresh directory for each case, so that a command file left by an earlier case cannot
        // pass for this one's.
        TempDir directory;
        directory.write("TNC.INI", kValidSettingsFile);
        const PipedRun run = runPiped(morvikIn(directory, fixedClockEnvironment(c.time, c.zone)),
                                      PipedInput::devNull());
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(run.out, normalRunTranscript(c.stamp));
        // The screen and the command file must carry the same stamp.
        EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile({"2", "1200", "N", "8", "1"}, c.stamp));
    }
}

TEST(NormalRun, ReplacesAnOlderLongerCommandFileWhole) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    // The old file begins with the very bytes expected and goes on with 4096 more. A program that
    // wrote over it in place without cutting it short would leave the X's behind and fail the
    // comparison.
    directory.write("MORVIK.BAT", std::string(kValidCommandFile) + std::string(4096, 'X'));
    const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(directory.read("MORVIK.BAT"), kValidCommandFile);
}

TEST(NormalRun, OnATerminalShowsBrightWhiteAndPutsTheColourBackAtTheEnd) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    PtySession session(morvikIn(directory));
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    // The background colour is asked first; a pseudo-terminal does not answer.
    EXPECT_EQ(asWritten(session.output()),
              "\x1b]11;?\a\x1b[97m" + normalRunTranscript() + "\x1b[39m");
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_EQ(directory.read("MORVIK.BAT"), kValidCommandFile);
}

// A terminal that answers the background colour request: on a light
// background the text is in the terminal's own colour, on a dark one bright
// white. The answer is neither shown nor left in the input, however late it
// comes within its time.
TEST(NormalRun, OnALightBackgroundShowsTheTerminalsOwnTextColour) {
    MORVIK_NEEDS_FIXED_CLOCK();
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        const char* answer;
        std::chrono::milliseconds late;
        const char* text;
    } cases[] = {
        {"white, BEL", "\x1b]11;rgb:ffff/ffff/ffff\a", 0ms, "\x1b[39m"},
        {"light grey, ST", "\x1b]11;rgb:d3/d7/cf\x1b\\", 0ms, "\x1b[39m"},
        {"black", "\x1b]11;rgb:0000/0000/0000\a", 0ms, "\x1b[97m"},
        {"dark blue", "\x1b]11;rgb:1c1c/1c1c/5f5f\x1b\\", 0ms, "\x1b[97m"},
        // Too late for the colour, in time to be taken out of the input.
        {"white, late", "\x1b]11;rgb:ffff/ffff/ffff\a", 300ms, "\x1b[97m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        directory.write("TNC.INI", kValidSettingsFile);
        PtySession session(morvikIn(directory), {.sendDelay = c.late});
        ASSERT_TRUE(session.waitFor("\x1b]11;?\a"));
        session.send(c.answer);
        const ExitInfo exit = session.wait();
        EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
        EXPECT_EQ(asWritten(session.output()),
                  "\x1b]11;?\a" + std::string(c.text) + normalRunTranscript() + "\x1b[39m");
        EXPECT_EQ(session.pendingInput(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// The Linux console never answers the request: it is not asked.
TEST(NormalRun, OnTheLinuxConsoleAsksNoBackgroundColour) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    PtySession session(morvikIn(directory, withVariable(fixedClockEnvironment(), "TERM=linux")));
    EXPECT_TRUE(session.wait().exitedWith(0));
    EXPECT_EQ(asWritten(session.output()), "\x1b[97m" + normalRunTranscript() + "\x1b[39m");
}

// A colour report that comes long after its time (a slow link) is taken
// out of the keys all the same: it does not erase the answer with its Esc
// nor type its text into it.
TEST(NormalRun, AColourReportThatComesLongAfterItsTimeIsNoKey) {
    using namespace std::chrono_literals;
    TempDir directory;
    PtySession session(morvikIn(directory, realClockEnvironment()));
    ASSERT_TRUE(session.waitFor("(Y/N) >"));
    session.drain(600ms);
    session.send(
        "\x1b]11;rgb:ffff/ffff/ffff\a"
        "y\r");
    ASSERT_TRUE(session.waitFor("Enter baud rate >")) << testing::PrintToString(session.output());
    EXPECT_EQ(session.output().find("Error in data input."), std::string::npos);
    session.send("END\r");
    EXPECT_TRUE(session.wait().exitedWith(0));
}

TEST(NormalRun, ShowsNoEscapeSequenceToATerminalThatWantsNoColour) {
    MORVIK_NEEDS_FIXED_CLOCK();
    const std::vector<std::string> fixed = fixedClockEnvironment();
    // Both cases build on the environment of the coloured run above, so the one added variable
    // accounts for the missing sequences.
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"NO_COLOR=1", withVariable(fixed, "NO_COLOR=1")},
        {"TERM=dumb", withVariable(fixed, "TERM=dumb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        directory.write("TNC.INI", kValidSettingsFile);
        PtySession session(morvikIn(directory, c.env));
        const ExitInfo exit = session.wait();
        EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
        EXPECT_EQ(asWritten(session.output()), normalRunTranscript());
        EXPECT_EQ(directory.read("MORVIK.BAT"), kValidCommandFile);
    }
}

TEST(NormalRun, WithOnlyTheOutputRedirectedWritesItWithoutColour) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    PtySession session(morvikIn(directory), {.pipeStdout = true});
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    // No asWritten here: a pipe does not translate line ends, so the bytes arrive as the program
    // wrote them. wait() has already read what was left in the pipe.
    EXPECT_EQ(session.pipedOutput(), normalRunTranscript());
    // Standard error is still the terminal, so this also shows that no message and no colour
    // sequence went there.
    EXPECT_EQ(session.output(), "");
}

}  // namespace
}  // namespace morvik::test
