// The setup of morvik.exe, answered through a pipe: the whole transcript
// and the files it leaves.
#include <gtest/gtest.h>

#include <string>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

// The setup's texts from the offer up to its last prompt, for the answers
// y, 19200 (refused), 1200, 2, y, E, 7, 1 and an empty line.
std::string setupTranscript() {
    // The refused 19200 is followed by the error text and the whole baud rate block again, which
    // is why that block stands here twice. Each block includes the answer given to it.
    return std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction) +
           baudRateBlock("19200") + std::string(kInputError) + baudRateBlock("1200") +
           comPortBlock("2") + defaultsQuestion("y") + parityBlock("E") + dataBitsBlock("7") +
           stopBitsBlock("1") + std::string(kCompletionNotice) + pressEnter("");
}

// These answers must keep the same order and values as setupTranscript. The last one is empty and
// adds only a line end, which answers the ENTER prompt.
std::string answers(std::string_view lineEnd) {
    std::string text;
    for (const char* answer : {"y", "19200", "1200", "2", "y", "E", "7", "1", ""}) {
        text.append(answer).append(lineEnd);
    }
    return text;
}

// The parameter is the line end put after each piped answer.
class SetupRunWin32Test : public ::testing::TestWithParam<const char*> {};

TEST_P(SetupRunWin32Test, PipedAnswersWriteTheSettingsAndTheSecondPassUsesThem) {
    TempDir folder;
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(answers(GetParam())));
    ASSERT_TRUE(run.exit.finished);
    const std::string stamp = stampShownIn(run.out);
    // After the setup comes the text of a normal run, made from the file just written, with no
    // second offer.
    EXPECT_EQ(run.out, std::string(kBanner) + setupTranscript() + normalRunTranscript(stamp));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    const std::string settings = settingsFile({"2", "1200", "E", "7", "1"});
    // Pins the size of the expected settings text, apart from what the program wrote.
    EXPECT_EQ(settings.size(), 344U);
    EXPECT_EQ(folder.read("TNC.INI").value_or("missing"), settings);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"),
              commandFile({"2", "1200", "E", "7", "1"}, stamp));
}

// CR LF must count as one line end. Taken as two, it would give the baud rate question an empty
// answer after the y, and all later answers would slip by one.
INSTANTIATE_TEST_SUITE_P(LineEnds, SetupRunWin32Test, ::testing::Values("\r\n", "\n", "\r"));

// Declining is a normal end with status 0, unlike input that runs out at the same prompt, which
// ends with 1.
TEST(SetupRunWin32EndsTest, ANoToTheOfferEndsTheRunWithoutFiles) {
    TempDir folder;
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes("n\r\n"));
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kSettingsNotFound) + offer("n") +
                           std::string(kProgramTerminated));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_FALSE(folder.exists("TNC.INI"));
    EXPECT_FALSE(folder.exists("MORVIK.BAT"));
}

// END at a prompt stops the setup with status 0. The output must finish with the echoed word, so
// no error text or further prompt may follow it.
TEST(SetupRunWin32EndsTest, TheEndWordEndsTheRunWithoutFiles) {
    TempDir folder;
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes("y\r\nEND\r\n"));
    const std::string end = "Enter baud rate >END\r\n";
    // Guards the unsigned subtraction below against output shorter than the expected end.
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_FALSE(folder.exists("TNC.INI"));
}

}  // namespace
}  // namespace morvik::test
