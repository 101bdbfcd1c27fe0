/*
 * Plays the setup dialogue with scripted answers and compares what appears on the console,
 * character by character, with texts put together from the blocks below. Numbers in braces mark
 * the changes of colour. The setup helper runs the dialogue once and tells a finished setup from a
 * run ended by the user. The tests then look at the transcript, the settings kept in the program
 * and whether TNC.INI was written.
 */
#include "setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/run_ends.h"
#include "support/fake_clock.h"
#include "support/memory_directory.h"
#include "support/scripted_console.h"

namespace morvik {
namespace {

// The setup's texts written out here, with the colours, apart from
// support/transcripts.h: an oracle.
const std::string kOpening =
    "{4}\r\n\aConfiguration file not found.\r\n\r\n"
    "{15}Would you like to create a configuration file? (Y/N) >";
const std::string kIntroduction =
    "\r\nYou will be asked several questions that pertain\r\n"
    "to your TNC configuration.\r\n\r\n"
    "You can terminate the program at any time by typing END.\r\n";
const std::string kBaudBlock =
    "\r\nAt what baud rate do you communicate with your TNC?\r\n"
    "Choices: 300, 1200, 2400, 4800, 9600.\r\n\r\nEnter baud rate >";
const std::string kComBlock =
    "\r\nWhat COM port is your TNC connected to?\r\nChoices: 1, 2, 3, or 4.\r\n\r\n"
    "Enter COM port number >";
const std::string kDefaults =
    "\r\nNormal settings for TNC communications are:\r\n"
    "NO parity, 8 data bits, and 1 stop bit.\r\n\r\nChange the defaults? (Y/N) >";
const std::string kParityBlock =
    "\r\nPlease select parity.\r\nChoices: (N)ONE, (E)VEN, (O)DD.\r\n\r\n"
    "Enter parity (N,E,O) >";
const std::string kDataBlock =
    "\r\nPlease select data bits.\r\nChoices: 7 or 8.\r\n\r\nEnter data bits (7,8) >";
const std::string kStopBlock =
    "\r\nPlease select stop bits.\r\nChoices: 0 or 1.\r\n\r\nEnter stop bits (0,1) >";
// Comes between a rejected answer and the repeat of its whole question block, and sets the colour
// back to 15 for that repeat.
const std::string kInputError =
    "{4}\r\n\aError in data input.\r\n{15}Please check your choices and try again.\r\n";
const std::string kCompletion =
    "{14}\r\nConfiguration file created successfully.\r\n\r\n"
    "Morvik will now attempt to set the TNC's internal clock.\r\n"
    "Make sure the TNC is turned on and ready for input signals.\r\n\r\n"
    "Press ENTER when ready ...";

// An answer as the transcript shows it: echoed as typed, then the line end.
std::string answered(const std::string& answer) {
    return answer + "\r\n";
}

struct SetupTest : ::testing::Test {
    test::ScriptedConsole console;
    test::FakeClock clock{1996, 3, 7, 14, 5, 37, 20};
    test::MemoryDirectory directory;
    Program program{console, clock, directory};

    // Runs the setup; true when it finished (TNC.INI written), false when it
    // ended the run with status 0.
    bool setup(std::vector<std::string> answers) {
        // The console is assigned to, not replaced by another object, so the program goes on using
        // it. Each call starts with a fresh transcript, while the directory and the settings carry
        // over from one call to the next.
        console = test::ScriptedConsole(std::move(answers));
        try {
            setupDialog(program);
            return true;
        } catch (const RunEnded& end) {
            // The dialogue ends a run by throwing. Only RunEnded is caught, so any other exception
            // fails the test.
            EXPECT_EQ(end.status, ExitStatus::Orderly);
            return false;
        }
    }
};

TEST_F(SetupTest, DefaultsKeptTranscriptExact) {
    // The last answer goes to the prompt for ENTER, where any text will do.
    ASSERT_TRUE(setup({"y", "9600", "1", "n", "anything"}));
    EXPECT_EQ(console.transcript, kOpening + answered("y") + kIntroduction + kBaudBlock +
                                      answered("9600") + kComBlock + answered("1") + kDefaults +
                                      answered("n") + kCompletion + answered("anything") + "{15}");
    EXPECT_EQ(directory.files["TNC.INI"].substr(0, 3), "1  ");
    EXPECT_EQ(program.settings.comPort, "1");
    EXPECT_EQ(program.settings.parity, "N");
}

TEST_F(SetupTest, ChangedDefaultsAndRejectedAnswersRepeatTheirWholeBlock) {
    // "9600 " is rejected for its trailing blank and "NONE" because parity wants a single letter,
    // whereas "yes" is enough at the (Y/N) question. The small "o" is accepted and kept as typed.
    ASSERT_TRUE(setup({"Y", "9600 ", "300", "5", "4", "yes", "NONE", "o", "9", "8", "2", "1", ""}));
    EXPECT_EQ(console.transcript,
              kOpening + answered("Y") + kIntroduction + kBaudBlock + answered("9600 ") +
                  kInputError + kBaudBlock + answered("300") + kComBlock + answered("5") +
                  kInputError + kComBlock + answered("4") + kDefaults + answered("yes") +
                  kParityBlock + answered("NONE") + kInputError + kParityBlock + answered("o") +
                  kDataBlock + answered("9") + kInputError + kDataBlock + answered("8") +
                  kStopBlock + answered("2") + kInputError + kStopBlock + answered("1") +
                  kCompletion + answered("") + "{15}");
    const PortSettings& s = program.settings;
    EXPECT_EQ(s.baudRate, "300");
    EXPECT_EQ(s.comPort, "4");
    EXPECT_EQ(s.parity, "o");
    EXPECT_EQ(s.dataBits, "8");
    EXPECT_EQ(s.stopBits, "1");
}

TEST_F(SetupTest, ComPortAnswerKeptAsItsDigit) {
    // The answer is read as a number and must come to a listed port: "&H3" is hexadecimal 3 and is
    // stored as "3", while "2.5%" and "1E309" are turned down.
    ASSERT_TRUE(setup({"y", "9600", "x", "1E309", "2.5%", "&H3", "n", ""}));
    EXPECT_EQ(program.settings.comPort, "3");
    // Unreadable numbers are wrong answers like any other.
    std::string expected = kComBlock + answered("x") + kInputError + kComBlock + answered("1E309") +
                           kInputError + kComBlock + answered("2.5%") + kInputError + kComBlock +
                           answered("&H3") + kDefaults;
    EXPECT_NE(console.transcript.find(expected), std::string::npos) << console.transcript;
}

TEST_F(SetupTest, DeclinedOrEndWordAtTheOffer) {
    struct Case {
        const char* answer;
        const char* ending;
    };
    // An empty answer and " y" with its leading blank count as declining, since neither begins
    // with a y. The end word leaves out the "Program terminated." line.
    const Case cases[] = {
        {"n", "n\r\n\r\nProgram terminated.\r\n"},
        {"", "\r\n\r\nProgram terminated.\r\n"},
        {" y", " y\r\n\r\nProgram terminated.\r\n"},
        {"END", "END\r\n\r\n"},
        {"end", "end\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(setup({c.answer}));
        EXPECT_EQ(console.transcript, kOpening + c.ending) << c.answer;
        EXPECT_TRUE(directory.files.empty());
    }
}

TEST_F(SetupTest, EndWordAtAQuestionEndsWithoutFurtherOutput) {
    EXPECT_FALSE(setup({"y", "9600", "END"}));
    // At the COM port question nothing follows the echoed end word; at the (Y/N) question below,
    // an empty line does.
    EXPECT_TRUE(console.transcript.ends_with(kComBlock + answered("END")));
    EXPECT_FALSE(setup({"y", "9600", "1", "end"}));
    EXPECT_TRUE(console.transcript.ends_with(kDefaults + answered("end") + "\r\n"));
    // Checked before the last run, which finishes and writes TNC.INI. There "End" in mixed case is
    // merely a wrong baud rate, and "END " with its blank merely satisfies the prompt for ENTER.
    EXPECT_TRUE(directory.files.empty());
    // Near misses are ordinary answers.
    EXPECT_TRUE(setup({"y", "End", "9600", "1", "END ", ""}));
}

}  // namespace
}  // namespace morvik
