// The setup of the real program, entered when there is no settings file:
// piped answers as a transcript, typed answers on a terminal, and the ways
// it ends before the settings file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

// Runs the real program in a fresh directory where TNC.INI is absent or of no use, and feeds its
// setup from a pipe or a pseudo-terminal. The piped tests build the whole expected output from one
// helper per question, each given the answer it should echo, and compare it exactly, so an extra
// or missing prompt fails. The terminal test waits for each prompt before it types and then looks
// for coloured passages in what was shown. The tests then check which files the directory holds,
// because the setup must leave TNC.INI and MORVIK.BAT alone until its last prompt is answered.
TEST(Setup, WritesTheSettingsFileThenStartsAgainAndWritesTheCommandFile) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* name;
        std::string answers;
        std::string dialog;  // what the setup shows, between the two banners
        Settings written;    // into TNC.INI
        Settings readBack;   // from TNC.INI into MORVIK.BAT
        std::string before;  // an unreadable settings file, or none
    };
    // The answers run in the order of the prompts: offer, baud rate, COM port, change the defaults
    // or not, then parity, data bits and stop bits only after a yes, and last the line that stands
    // for Enter. The expected settings are ordered differently, with the port first: "y, 9600, 1,
    // n" gives {"1", "9600", "N", "8", "1"}.
    const Case cases[] = {
        {"the defaults kept",
         "y\n9600\n1\nn\n\n",
         plainSetup("9600", "1"),
         {"1", "9600", "N", "8", "1"},
         {"1", "9600", "N", "8", "1"},
         {}},
        {"the defaults changed, CR LF answers, END at the last prompt",
         "Yes\r\n300\r\n3\r\ny\r\ne\r\n7\r\n0\r\nEND\r\n",
         std::string(kSettingsNotFound) + offer("Yes") + std::string(kIntroduction) +
             baudRateBlock("300") + comPortBlock("3") + defaultsQuestion("y") + parityBlock("e") +
             dataBitsBlock("7") + stopBitsBlock("0") + std::string(kCompletionNotice) +
             pressEnter("END"),
         {"3", "300", "e", "7", "0"},
         // The baud rate comes back with the blank that follows it.
         {"3", "300 ", "e", "7", "0"},
         {}},
        {"wrong answers asked again",
         "y\n1000\n9600\n5\n2 days\nn\n\n",
         std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction) +
             baudRateBlock("1000") + std::string(kInputError) + baudRateBlock("9600") +
             comPortBlock("5") + std::string(kInputError) + comPortBlock("2 days") +
             defaultsQuestion("n") + std::string(kCompletionNotice) + pressEnter(""),
         {"2", "9600", "N", "8", "1"},
         {"2", "9600", "N", "8", "1"},
         {}},
        {"an older, longer, unreadable settings file replaced whole",
         "y\n9600\n1\nn\n\n",
         plainSetup("9600", "1"),
         {"1", "9600", "N", "8", "1"},
         {"1", "9600", "N", "8", "1"},
         // LF alone ends no line: one line for the reader.
         std::string(4096, 'x') + "\n2\n1200\nN\n8\n1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        // An empty text means no file at all; writing it would leave an empty TNC.INI, which is
        // another situation.
        if (!c.before.empty()) {
            directory.write("TNC.INI", c.before);
        }
        // The pipe is closed after the last answer, so a run that asked one question too many
        // would meet the end of its input and not exit with 0.
        const PipedRun run = runPiped(morvikIn(directory), PipedInput::bytes(c.answers));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + c.dialog + normalRunTranscript());
        // The second banner belongs to the pass that starts again with the new settings. The count
        // shows a missing restart by itself, next to the long transcript comparison.
        EXPECT_EQ(occurrences(run.out, kBanner), 2U);
        // Compared byte for byte, so any rest of the longer old file behind the new settings would
        // fail here.
        EXPECT_EQ(directory.read("TNC.INI"), settingsFile(c.written));
        EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(c.readBack, kFixedStamp));
    }
}

// A wait takes up the output as far as its match, so the second wait for the COM port prompt needs
// a new prompt and is not met by the first. Sending only after a prompt also keeps the answers
// from being typed ahead.
TEST(Setup, OnATerminalTakesAnswersTypedWithTheEditingKeys) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    PtySession session(morvikIn(directory));
    ASSERT_TRUE(session.waitFor("(Y/N) >"));
    session.send("y\r");
    ASSERT_TRUE(session.waitFor("Enter baud rate >"));
    // "6", "x" taken back, "00", then "9" put in front: "9600".
    session.send("6x");
    session.send("\x7f");
    session.send("00");
    // The line holds "600" here. Home puts the cursor before the 6, and with inserting on, the 9
    // pushes it along to give "9600"; typed over the 6 it would give "900".
    session.send("\x1b[H");   // Home
    session.send("\x1b[2~");  // Ins: insert from here on
    session.send("9");
    // End is sent in its ESC O form while Home above uses ESC [, so both families of key sequences
    // are covered.
    session.send("\x1bOF");  // End
    session.send("\r");
    ASSERT_TRUE(session.waitFor("Enter COM port number >"));
    session.send("5\r");  // refused
    ASSERT_TRUE(session.waitFor("Enter COM port number >"));
    session.send("2\r");
    ASSERT_TRUE(session.waitFor("(Y/N) >"));
    session.send("n\r");
    ASSERT_TRUE(session.waitFor("Press ENTER when ready ..."));
    EXPECT_EQ(directory.read("TNC.INI"), std::nullopt);  // not before Enter
    session.send("\r");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    // Compared after the program has ended, so this shows that the line editing gave the terminal
    // back as it found it.
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_EQ(directory.read("TNC.INI"), settingsFile({"2", "9600", "N", "8", "1"}));
    EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile({"2", "9600", "N", "8", "1"}, kFixedStamp));

    const std::string shown = asWritten(session.output());
    // The background colour is asked first (a pseudo-terminal does not
    // answer): bright white, as on a dark one.
    const std::string whiteBanner = "\x1b[97m" + std::string(kBanner);
    // Position 0 is required, not just presence: nothing may be written before the colour
    // question. Code 31 is red for the notice, and 97 returns to bright white for the prompt.
    EXPECT_EQ(shown.find("\x1b]11;?\a" + whiteBanner + "\x1b[31m" + std::string(kSettingsNotFound) +
                         "\x1b[97mWould you like to create a configuration file? (Y/N) >"),
              0U)
        << testing::PrintToString(shown);
    EXPECT_NE(shown.find("\x1b[31m\r\n\aError in data input.\r\n"
                         "\x1b[97mPlease check your choices and try again.\r\n"),
              std::string::npos);
    // The banner of the second pass must follow the last prompt directly, so the background colour
    // is not asked again in between. Code 39 at the end gives the terminal its default text colour
    // back.
    EXPECT_NE(shown.find("\x1b[93m" + std::string(kCompletionNotice) + pressEnter("") +
                         whiteBanner + sendingCommand() + "\x1b[39m"),
              std::string::npos);
    EXPECT_EQ(occurrences(shown, kBanner), 2U);
}

TEST(Setup, EndsWithoutAnyFileWhenDeclinedOrEnded) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* name;
        std::string answers;
        std::string dialog;
    };
    // Declining prints the termination notice, while END in either case stops without it. An empty
    // answer counts as a no, and all four are orderly ends with exit code 0.
    const Case cases[] = {
        {"no", "n\n",
         std::string(kSettingsNotFound) + offer("n") + std::string(kProgramTerminated)},
        {"an empty answer", "\n",
         std::string(kSettingsNotFound) + offer("") + std::string(kProgramTerminated)},
        {"END at the offer", "END\n", std::string(kSettingsNotFound) + offer("END") + "\r\n"},
        {"end at a question", "y\nend\n",
         std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction) +
             baudRateBlock("end")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const PipedRun run = runPiped(morvikIn(directory), PipedInput::bytes(c.answers));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + c.dialog);
        // The whole directory is checked, so a leftover under any other name would be found too.
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
}

TEST(Setup, ReportsInputThatRunsOutAtEachQuestion) {
    struct Case {
        const char* name;
        PipedInput input;
        std::string dialog;  // up to the prompt that finds no answer
    };
    const std::string intro =
        std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction);
    // Takes a block built with an empty answer and cuts its closing CR LF: "... (Y/N) >\r\n"
    // becomes "... (Y/N) >". The block must hold at least those two characters, or the position
    // would wrap below zero.
    auto unanswered = [](std::string block) {
        block.erase(block.size() - 2);  // the prompt, with no answer and no line end
        return block;
    };
    // A closed descriptor 0 and an input that is empty from the start must give the same report.
    // The last case has every setting answered and lacks only the final Enter.
    const Case cases[] = {
        {"standard input closed", PipedInput::closed(),
         std::string(kSettingsNotFound) + unanswered(offer(""))},
        {"empty input", PipedInput::devNull(),
         std::string(kSettingsNotFound) + unanswered(offer(""))},
        {"at the baud rate", PipedInput::bytes("y\n"), intro + unanswered(baudRateBlock(""))},
        {"at the COM port", PipedInput::bytes("y\n9600\n"),
         intro + baudRateBlock("9600") + unanswered(comPortBlock(""))},
        {"at the defaults", PipedInput::bytes("y\n9600\n1\n"),
         intro + baudRateBlock("9600") + comPortBlock("1") + unanswered(defaultsQuestion(""))},
        {"at the stop bits", PipedInput::bytes("y\n9600\n1\ny\nN\n8\n"),
         intro + baudRateBlock("9600") + comPortBlock("1") + defaultsQuestion("y") +
             parityBlock("N") + dataBitsBlock("8") + unanswered(stopBitsBlock(""))},
        {"at the last prompt", PipedInput::bytes("y\n9600\n1\nn\n"),
         intro + baudRateBlock("9600") + comPortBlock("1") + defaultsQuestion("n") +
             std::string(kCompletionNotice) + unanswered(pressEnter(""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        // The real clock will do, since these runs end before a command file with a time stamp is
        // written.
        const PipedRun run = runPiped(morvikIn(directory, realClockEnvironment()), c.input);
        // Input that runs out is a failure with exit code 1, unlike a typed END, which exits with
        // 0.
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + c.dialog +
                               failureReport("Input past end of file", "standard input"));
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
}

TEST(Setup, WithStandardInputClosedLeavesAShortSettingsFileAsItWas) {
    // Four lines: the reader fails at the fifth and the setup starts, with
    // nothing to read its answers from.
    const std::string fourLines = "y\r\n9600\r\n1\r\nn\r\n";
    TempDir directory;
    directory.write("TNC.INI", fourLines);
    const PipedRun run =
        runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::closed());
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    // Spelled out in full, so this expectation does not lean on unanswered() or failureReport().
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kSettingsNotFound) +
                           "Would you like to create a configuration file? (Y/N) >\r\n"
                           "Input past end of file in standard input\r\n");
    EXPECT_EQ(directory.read("TNC.INI"), fourLines);
    EXPECT_EQ(directory.read("MORVIK.BAT"), std::nullopt);
}

TEST(Setup, ReportsASettingsFileThatCannotBeWrittenAndOffersNoSecondSetup) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    // A directory of that name serves twice: it cannot be read as settings, which starts the
    // setup, and it cannot be opened for writing when the setup is done.
    std::filesystem::create_directory(directory.file("TNC.INI"));
    const PipedRun run = runPiped(morvikIn(directory), PipedInput::bytes("y\n9600\n1\nn\n\n"));
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    // The dialog appears once and the report ends the output, so a second offer after the failed
    // write would show up as extra text.
    EXPECT_EQ(run.out, std::string(kBanner) + plainSetup("9600", "1") +
                           failureReport("Path/File access error", "TNC.INI"));
    EXPECT_TRUE(std::filesystem::is_directory(directory.file("TNC.INI")));
    EXPECT_EQ(directory.read("MORVIK.BAT"), std::nullopt);
}

}  // namespace
}  // namespace morvik::test
