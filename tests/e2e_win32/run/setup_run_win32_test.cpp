// The setup of morvik.exe, answered through a pipe: the whole transcript
// and the files it leaves.
#include <gtest/gtest.h>

#include <string>

#include "morvik_run.h"

namespace morvik::test {
namespace {

// The setup's texts from the offer's answer up to its last prompt, for the
// answers y, 19200 (refused), 1200, 2, y, E, 7, 1 and an empty line.
std::string setupTranscript() {
    std::string text;
    // Standard input is a pipe, so no console echoes the answers: each one shown in this text was
    // written by the program itself.
    text += "y\r\n";
    text +=
        "\r\nYou will be asked several questions that pertain\r\n"
        "to your TNC configuration.\r\n"
        "\r\nYou can terminate the program at any time by typing END.\r\n";
    // Kept apart because the refused 19200 brings the whole question again, not only its last
    // line.
    const std::string baudBlock =
        "\r\nAt what baud rate do you communicate with your TNC?\r\n"
        "Choices: 300, 1200, 2400, 4800, 9600.\r\n"
        "\r\nEnter baud rate >";
    text += baudBlock + "19200\r\n";
    text += "\r\n\aError in data input.\r\nPlease check your choices and try again.\r\n";
    text += baudBlock + "1200\r\n";
    text +=
        "\r\nWhat COM port is your TNC connected to?\r\n"
        "Choices: 1, 2, 3, or 4.\r\n"
        "\r\nEnter COM port number >2\r\n";
    text +=
        "\r\nNormal settings for TNC communications are:\r\n"
        "NO parity, 8 data bits, and 1 stop bit.\r\n"
        "\r\nChange the defaults? (Y/N) >y\r\n";
    text +=
        "\r\nPlease select parity.\r\n"
        "Choices: (N)ONE, (E)VEN, (O)DD.\r\n"
        "\r\nEnter parity (N,E,O) >E\r\n";
    text +=
        "\r\nPlease select data bits.\r\n"
        "Choices: 7 or 8.\r\n"
        "\r\nEnter data bits (7,8) >7\r\n";
    text +=
        "\r\nPlease select stop bits.\r\n"
        "Choices: 0 or 1.\r\n"
        "\r\nEnter stop bits (0,1) >1\r\n";
    // The empty last answer meets the ENTER prompt and shows as a bare CR LF.
    text +=
        "\r\nConfiguration file created successfully.\r\n"
        "\r\nMorvik will now attempt to set the TNC's internal clock.\r\n"
        "Make sure the TNC is turned on and ready for input signals.\r\n"
        "\r\nPress ENTER when ready ...\r\n";
    return text;
}

// The line end follows the empty last answer too, so the input closes with two line ends in a row:
// "7", "1" and then nothing but the end itself.
std::string answers(std::string_view lineEnd) {
    std::string text;
    for (const char* answer : {"y", "19200", "1200", "2", "y", "E", "7", "1", ""}) {
        text.append(answer).append(lineEnd);
    }
    return text;
}

// The parameter is the line end put after each answer. The expected transcript does not depend on
// it: the output has CR LF in every case.
class SetupRunWin32Test : public ::testing::TestWithParam<const char*> {};

TEST_P(SetupRunWin32Test, PipedAnswersWriteTheSettingsAndTheSecondPassUsesThem) {
    TempFolder folder;
    const ChildRun run = runMorvik(folder, answers(GetParam()));
    ASSERT_TRUE(run.finished);
    // The setup's texts contain no "DAY ", so the first match is the command shown by the second
    // pass, after the second banner.
    const std::string stamp = stampIn(run.output);
    EXPECT_EQ(run.output, std::string(kBanner) + std::string(kSetupOffer) + setupTranscript() +
                              std::string(kBanner) + sendingCommand(stamp));
    EXPECT_EQ(run.exitCode, 0U);
    const std::string settings = settingsFile("2", "1200", "E", "7", "1");
    // Checks the helper's text apart from the program: 172 bytes for the five value lines, 4 for
    // the blank one and 168 for the three notes.
    EXPECT_EQ(settings.size(), 344U);
    EXPECT_EQ(folder.read("TNC.INI").value_or("missing"), settings);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), commandFile("2", "1200,E,7,1", stamp));
}

// CR LF must count as one end. If its LF were taken as an empty answer, all later answers would
// slip by one question.
INSTANTIATE_TEST_SUITE_P(LineEnds, SetupRunWin32Test, ::testing::Values("\r\n", "\n", "\r"));

TEST(SetupRunWin32EndsTest, ANoToTheOfferEndsTheRunWithoutFiles) {
    TempFolder folder;
    const ChildRun run = runMorvik(folder, "n\r\n");
    // The banner appears once only: after a refusal there is no second pass.
    EXPECT_EQ(run.output,
              std::string(kBanner) + std::string(kSetupOffer) + "n\r\n\r\nProgram terminated.\r\n");
    EXPECT_EQ(run.exitCode, 0U);
    EXPECT_FALSE(folder.exists("TNC.INI"));
    EXPECT_FALSE(folder.exists("MORVIK.BAT"));
}

TEST(SetupRunWin32EndsTest, TheEndWordEndsTheRunWithoutFiles) {
    TempFolder folder;
    const ChildRun run = runMorvik(folder, "y\r\nEND\r\n");
    const std::string end = "Enter baud rate >END\r\n";
    // Must come before substr: with a shorter output the unsigned subtraction would wrap and
    // substr would throw.
    ASSERT_GE(run.output.size(), end.size());
    // Only the last 22 bytes are compared, which shows that nothing is written after the echoed
    // END.
    EXPECT_EQ(run.output.substr(run.output.size() - end.size()), end);
    EXPECT_EQ(run.exitCode, 0U);
    EXPECT_FALSE(folder.exists("TNC.INI"));
}

}  // namespace
}  // namespace morvik::test
