// Runs of morvik.exe that end in a failure report, each failure produced
// for real: a folder of the command file's name, a command file held by
// another program, a full disk, and input that runs out.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

// With a settings file that reads well, a command file that cannot be
// opened is reported on the first pass; the setup is not offered and the
// settings file stays as it was.
void expectReportWithoutSetup(const Directory& folder, const PipedRun& run,
                              std::string_view message) {
    // Comparing the whole output, not just its end, is what rules out the setup: any prompt
    // between the banner and the message would break the equality.
    EXPECT_EQ(run.out, std::string(kBanner) + "\r\n" + std::string(message) + " in MORVIK.BAT\r\n");
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    // The expected text is rebuilt from fixed values, so every caller must write exactly these
    // five to TNC.INI first. An absent file compares as "missing" and fails here like any other
    // difference.
    EXPECT_EQ(folder.read("TNC.INI").value_or("missing"),
              settingsFile({"2", "2400", "O", "7", "0"}));
}

// Windows refuses to open a directory as a file with ERROR_ACCESS_DENIED, which is the failure
// this run has to turn into its message.
TEST(FailureRunWin32Test, AFolderNamedLikeTheCommandFileIsAnAccessError) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"2", "2400", "O", "7", "0"}));
    folder.makeDirectory("MORVIK.BAT");
    // The piped y is an answer for an offer that must not come. If the setup were offered, the run
    // would take it and go on to further prompts, and the output would differ.
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes("y\r\n"));
    ASSERT_TRUE(run.exit.finished);
    expectReportWithoutSetup(folder, run, "Path/File access error");
}

TEST(FailureRunWin32Test, ACommandFileHeldByAnotherProgramIsPermissionDenied) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"2", "2400", "O", "7", "0"}));
    folder.write("MORVIK.BAT", "held\r\n");
    // Held open by this program, shared with nobody.
    const HANDLE held = ::CreateFileA(folder.file("MORVIK.BAT").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the handle the command file could be opened and the run would end normally, so
    // nothing after this would test the sharing conflict.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The run must happen while the handle is open. Its share mode of 0 makes another open fail
    // with ERROR_SHARING_VIOLATION, reported as "Permission denied" and not as the access error a
    // folder or a read-only file gives.
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes("y\r\n"));
    ::CloseHandle(held);
    // This check stands after the handle is closed because a failed ASSERT returns at once and
    // would leave the file held. The read of MORVIK.BAT below needs it closed as well.
    ASSERT_TRUE(run.exit.finished);
    expectReportWithoutSetup(folder, run, "Permission denied");
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), "held\r\n");
}

TEST(FailureRunWin32Test, AReadOnlyCommandFileIsAnAccessErrorAndKept) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"2", "2400", "O", "7", "0"}));
    folder.write("MORVIK.BAT", "kept\r\n");
    // With the attribute set, opening the file for writing fails with ERROR_ACCESS_DENIED. If
    // setting it failed, the run would simply replace the file, so the test stops here.
    ASSERT_TRUE(::SetFileAttributesA(folder.file("MORVIK.BAT").c_str(), FILE_ATTRIBUTE_READONLY));
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes("y\r\n"));
    ASSERT_TRUE(run.exit.finished);
    expectReportWithoutSetup(folder, run, "Path/File access error");
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), "kept\r\n");
    // The exact set of names also shows that the failed run left no extra file behind.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
}

// A folder in place of TNC.INI counts as settings not found on the first pass, so the setup is
// offered. The same folder then makes writing the new settings fail, and that is the error
// reported.
TEST(FailureRunWin32Test, AFolderNamedLikeTheSettingsFileLeadsToTheSetupThenFails) {
    TempDir folder;
    folder.makeDirectory("TNC.INI");
    // The answers in order: y to the offer, 9600 baud, COM port 4, n to keep the defaults, and an
    // empty line for the ENTER prompt.
    const PipedRun run =
        runPiped(morvikIn(folder), PipedInput::bytes("y\r\n9600\r\n4\r\nn\r\n\r\n"));
    ASSERT_TRUE(run.exit.finished);
    const std::string start = std::string(kBanner) + std::string(kSettingsNotFound) + offer("y");
    EXPECT_EQ(run.out.substr(0, start.size()), start);
    const std::string end =
        "Press ENTER when ready ...\r\n\r\nPath/File access error in TNC.INI\r\n";
    // The sizes are unsigned: with output shorter than the expected end, the subtraction below
    // would wrap round and substr would throw.
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    // The run ends when the settings cannot be written, before a command file is made.
    EXPECT_FALSE(folder.exists("MORVIK.BAT"));
}

TEST(FailureRunWin32Test, AFullDiskIsReportedAfterTheCommandIsShown) {
    const char* host = std::getenv("MORVIK_FULL_DISK_FOLDER");  // NOLINT(concurrency-mt-unsafe)
    const Directory folder(windowsPathOf(host == nullptr ? "" : host));
    // The null test comes first because an unset variable has already become an empty path above.
    // A host path such as /mnt/full is looked up as Z:\mnt\full.
    if (host == nullptr || ::GetFileAttributesA(folder.path().c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "needs a folder on a file system without room, made by the host";
    }
    folder.write("TNC.INI", settingsFile({"4", "9600", "N", "8", "1"}));
    // No input is needed: the settings file is found, so nothing is asked.
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(""));
    ASSERT_TRUE(run.exit.finished);
    // The stamp is taken from the output and put back into the expected text, so the comparison
    // checks the wording and order and not the time itself.
    const std::string stamp = stampShownIn(run.out);
    EXPECT_EQ(run.out,
              std::string(kBanner) + sendingCommand(stamp) + "\r\nDisk full in MORVIK.BAT\r\n");
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    // A command file that could not be written must not stay behind, not even empty or in part.
    EXPECT_EQ(folder.names(), std::set<std::string>{"TNC.INI"});
}

// One input that ends too early, with the prompt that is waiting when it does.
struct RunOutCase {
    const char* name;
    PipedInput input;
    const char* lastPrompt;
};

TEST(FailureRunWin32Test, InputThatRunsOutEndsTheSetupWithAReport) {
    // Each case gives one or more answers and then ends, so the run stops one prompt further on.
    // The line "9600" without its CR LF still counts as an answer: the end of input is met at the
    // COM port prompt, not at the baud rate.
    const RunOutCase cases[] = {
        {"null device", PipedInput::devNull(), "(Y/N) >"},
        {"empty pipe", PipedInput::bytes(""), "(Y/N) >"},
        {"after the offer", PipedInput::bytes("y\r\n"), "Enter baud rate >"},
        {"a last line without its end", PipedInput::bytes("y\r\n9600"), "Enter COM port number >"},
        {"at the defaults", PipedInput::bytes("y\r\n9600\r\n3\r\n"),
         "Change the defaults? (Y/N) >"},
        {"at the parity", PipedInput::bytes("y\r\n9600\r\n3\r\nyes\r\n"), "Enter parity (N,E,O) >"},
        {"at Enter", PipedInput::bytes("y\r\n9600\r\n3\r\nn\r\n"), "Press ENTER when ready ..."},
    };
    for (const RunOutCase& c : cases) {
        // A new folder for each case keeps TNC.INI absent, without which the setup would not be
        // offered.
        TempDir folder;
        const PipedRun run = runPiped(morvikIn(folder), c.input);
        ASSERT_TRUE(run.exit.finished) << c.name;
        const std::string end =
            std::string(c.lastPrompt) + "\r\nInput past end of file in standard input\r\n";
        ASSERT_GE(run.out.size(), end.size()) << c.name;
        EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << c.name;
        EXPECT_TRUE(run.exit.exitedWith(1)) << c.name << ": " << describe(run.exit);
        // Settings are written only after the ENTER prompt is answered. The last case has given
        // every value and still must leave no file.
        EXPECT_FALSE(folder.exists("TNC.INI")) << c.name;
        EXPECT_FALSE(folder.exists("MORVIK.BAT")) << c.name;
    }
}

}  // namespace
}  // namespace morvik::test
