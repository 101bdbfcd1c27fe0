/*
 * Runs the whole program against a scripted console, a fake clock and a directory in memory, and
 * checks the exit status, the exact transcript and the files left behind. With a readable TNC.INI
 * a run goes straight to writing MORVIK.BAT; without one it offers the setup, and after the
 * answers makes a second pass with the new settings. The fixture's directory and clock last
 * through a test, while run() starts a new console for each call.
 */
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_file/command_file_writer.h"
#include "settings/settings_file.h"
#include "support/fake_clock.h"
#include "support/memory_directory.h"
#include "support/scripted_console.h"

namespace morvik {
namespace {

// Written out here, with the colours, apart from support/transcripts.h: an oracle.
const std::string kBanner =
    "{15}\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver " MORVIK_VERSION_TEXT "\r\n";
// The stamp is one second past the fixture's clock: 14:05:37 on 7 March 1996 becomes 960307140538.
const std::string kSending = "Sending Command:  DAY 960307140538\r\n\r\n";
// The order is that of TNC.INI: port, speed, parity, data bits, stop bits. The setup asks for the
// speed before the port, so scripted answers stand in another order.
const PortSettings kExample{"2", "1200", "E", "7", "1"};

struct RunTest : ::testing::Test {
    test::ScriptedConsole console;
    test::FakeClock clock{1996, 3, 7, 14, 5, 37, 20};
    test::MemoryDirectory directory;

    int run(std::vector<std::string> answers = {}) {
        // A new console drops the last transcript and any flags set on the old one; files, planned
        // failures and clock.reads carry over to the next call.
        console = test::ScriptedConsole(std::move(answers));
        Program program(console, clock, directory);
        const int status = runProgram(program);
        EXPECT_LE(directory.mostOpenFiles, 1);
        EXPECT_EQ(directory.openFiles, 0);
        return status;
    }
};

TEST_F(RunTest, NormalRunWritesCommandFileFromSettings) {
    directory.files["TNC.INI"] = settingsFileText(kExample);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(console.transcript, kBanner + kSending);
    EXPECT_EQ(directory.files["MORVIK.BAT"], commandFileText(kExample, "960307140538"));
    EXPECT_EQ(clock.reads, 1);
}

// The transcript lacks the "Sending Command" line, so the file is opened before the command is
// shown. The unused "y" shows that this failure does not lead to the setup question.
TEST_F(RunTest, CommandFileThatCannotBeOpenedIsReportedWithoutSetup) {
    const std::string settings = settingsFileText(kExample);
    directory.files["TNC.INI"] = settings;
    directory.openForWritingFails["MORVIK.BAT"] = FileErrorKind::AccessDenied;
    EXPECT_EQ(run({"y"}), 1);
    EXPECT_EQ(console.transcript, kBanner + "\r\nPath/File access error in MORVIK.BAT\r\n");
    EXPECT_EQ(console.answersLeft(), 1U);
    EXPECT_EQ(directory.files["TNC.INI"], settings);
}

TEST_F(RunTest, FailureToStoreCommandFileIsReportedAfterTheCommand) {
    directory.files["TNC.INI"] = settingsFileText(kExample);
    directory.closeFails["MORVIK.BAT"] = FileErrorKind::NoSpace;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(console.transcript, kBanner + kSending + "\r\nDisk full in MORVIK.BAT\r\n");
}

TEST_F(RunTest, InteractiveReportWaitsForKey) {
    directory.files["TNC.INI"] = settingsFileText(kExample);
    directory.closeFails["MORVIK.BAT"] = FileErrorKind::NoSpace;
    // Built here and not through run(), which would replace the console and lose the interactive
    // flag.
    console = test::ScriptedConsole();
    console.interactive = true;
    Program program(console, clock, directory);
    EXPECT_EQ(runProgram(program), 1);
    EXPECT_EQ(console.transcript, kBanner + kSending +
                                      "\r\nDisk full in MORVIK.BAT\r\n"
                                      "\r\nHit any key to return to system{key}\r\n");
}

TEST_F(RunTest, DeclinedSetupWritesNothing) {
    EXPECT_EQ(run({"n"}), 0);
    EXPECT_NE(console.transcript.find("Program terminated.\r\n"), std::string::npos);
    EXPECT_TRUE(directory.files.empty());
}

// "02" is stored as "2", while "e" keeps its case. "END" at the last prompt counts as pressing
// ENTER and does not end the run. One clock read in total means the pass that found no settings
// never took the time.
TEST_F(RunTest, SetupWritesSettingsAndSecondPassUsesThem) {
    EXPECT_EQ(run({"y", "1200", "02", "y", "e", "7", "0", "END"}), 0);
    const PortSettings answered{"2", "1200", "e", "7", "0"};
    EXPECT_EQ(directory.files["TNC.INI"], settingsFileText(answered));
    EXPECT_EQ(directory.files["MORVIK.BAT"], commandFileText(answered, "960307140538"));
    // The banner stands at the start and again after the last prompt.
    const std::string& t = console.transcript;
    EXPECT_EQ(t.rfind(kBanner, 0), 0U);
    EXPECT_TRUE(t.ends_with("Press ENTER when ready ...END\r\n{15}" + kBanner + kSending)) << t;
    EXPECT_EQ(clock.reads, 1);
}

// The file gives four of five lines. Speed and port come from the answers, "n" leaves the rest
// alone, so parity O and 7 data bits come from the file and the missing stop bits become 1.
TEST_F(RunTest, PartlyReadableFileKeepsWhatItGave) {
    directory.files["TNC.INI"] = "3\r\n300 \r\nO\r\n7\r\n";
    EXPECT_EQ(run({"y", "9600", "1", "n", ""}), 0);
    EXPECT_EQ(directory.files["TNC.INI"], settingsFileText({"1", "9600", "O", "7", "1"}));
}

TEST_F(RunTest, SecondPassFailureIsReportedNeverASecondSetup) {
    directory.openForWritingFails["MORVIK.BAT"] = FileErrorKind::AccessDenied;
    EXPECT_EQ(run({"y", "9600", "1", "n", "", "y", "9600"}), 1);
    const std::string& t = console.transcript;
    EXPECT_EQ(t.find("Configuration file not found."), t.rfind("Configuration file not found."));
    EXPECT_TRUE(t.ends_with("\r\nPath/File access error in MORVIK.BAT\r\n")) << t;
    // Five answers serve the one setup; the two left over would have fed a second.
    EXPECT_EQ(console.answersLeft(), 2U);
    EXPECT_EQ(directory.files.count("TNC.INI"), 1U);
}

TEST_F(RunTest, FailuresInsideSetupAreReported) {
    EXPECT_EQ(run({"y", "9600"}), 1);
    EXPECT_TRUE(console.transcript.ends_with(
        "Enter COM port number >\r\nInput past end of file in standard input\r\n"));
    EXPECT_TRUE(directory.files.empty());

    // The directory is still empty after the first failure, so the second run meets the setup
    // question again.
    directory.openForWritingFails["TNC.INI"] = FileErrorKind::AccessDenied;
    EXPECT_EQ(run({"y", "9600", "1", "n", ""}), 1);
    EXPECT_NE(console.transcript.find("\r\nPath/File access error in TNC.INI\r\n"),
              std::string::npos);
    EXPECT_TRUE(directory.files.empty());
}

TEST_F(RunTest, BreakEndsTheRunWithoutWritingFiles) {
    EXPECT_EQ(run({"y", std::string(test::ScriptedConsole::kBreak)}), 130);
    EXPECT_TRUE(console.transcript.ends_with("Enter baud rate >*Break*\r\n"));
    EXPECT_TRUE(directory.files.empty());
}

TEST_F(RunTest, EndWordEndsTheRunWithoutWritingFiles) {
    EXPECT_EQ(run({"y", "9600", "end"}), 0);
    EXPECT_TRUE(console.transcript.ends_with("Enter COM port number >end\r\n"));
    EXPECT_TRUE(directory.files.empty());
}

}  // namespace
}  // namespace morvik
