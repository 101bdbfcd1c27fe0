// A normal run of morvik.exe with redirected streams: the exact bytes of
// its output and of the command file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "win32/run/morvik_run.h"
#include "win32/run/stamp_window.h"

namespace morvik::test {
namespace {

// The stamp cannot be known beforehand, so it is read from the output, checked against the clock,
// and then used to build the expected screen text and command file. Both must therefore carry the
// same stamp.
TEST(NormalRunWin32Test, ShowsTheCommandAndWritesTheCommandFile) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"2", "1200", "E", "7", "1"}));
    // The clock is read on both sides of the run, giving the window that the stamp must fall in.
    const std::int64_t before = localTicksNow();
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(""));
    const std::int64_t after = localTicksNow();
    ASSERT_TRUE(run.exit.finished);
    const std::string stamp = stampShownIn(run.out);
    EXPECT_TRUE(stampWithin(stamp, before, after)) << stamp;
    EXPECT_EQ(run.out, std::string(kBanner) + sendingCommand(stamp));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    const std::string expected = commandFile({"2", "1200", "E", "7", "1"}, stamp);
    // The fixed size checks the expected text itself, so a change in commandFile shows here even
    // if the program changed in the same way.
    EXPECT_EQ(expected.size(), 90U);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), expected);
    // The settings file is only read.
    EXPECT_EQ(folder.read("TNC.INI").value_or("missing"),
              settingsFile({"2", "1200", "E", "7", "1"}));
}

TEST(NormalRunWin32Test, ValuesAreTakenByPositionAndCopiedUnchanged) {
    TempDir folder;
    // Lines ending in CR alone, a baud rate of 300 with its blank, a
    // lower-case parity, no comment lines.
    folder.write("TNC.INI", "3\r300    <=== BAUD\rn\r8\r0");
    // The null device is enough because five values are found and nothing is asked. The baud rate
    // comes out as four characters, "300 ", with the rest of its line dropped, and the last line
    // counts without a CR.
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::devNull());
    const std::string stamp = stampShownIn(run.out);
    EXPECT_EQ(run.out, std::string(kBanner) + sendingCommand(stamp));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"),
              commandFile({"3", "300 ", "n", "8", "0"}, stamp));
}

TEST(NormalRunWin32Test, AnOlderLongerCommandFileIsReplacedWhole) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"4", "9600", "N", "8", "1"}));
    // The old content is far longer than a command file, so writing over it without truncating
    // would leave a tail of x's.
    folder.write("MORVIK.BAT", std::string(1000, 'x'));
    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(""));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"),
              commandFile({"4", "9600", "N", "8", "1"}, stampShownIn(run.out)));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
}

// Nobody reads this output, so writing to it fails, yet the run must still end with 0.
TEST(NormalRunWin32Test, AnOutputWhoseReaderHasGoneStillGivesTheCommandFile) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"1", "4800", "O", "7", "0"}));
    const std::int64_t before = localTicksNow();
    const StreamRun run = runWithStreams(morvikIn(folder), "", StandardOutput::readerGone());
    const std::int64_t after = localTicksNow();
    ASSERT_TRUE(run.exit.finished);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    const std::string file = folder.read("MORVIK.BAT").value_or("missing");
    // With no output to look at, the stamp comes from the command file and is checked against the
    // clock window.
    const std::string stamp = stampIn(file);
    EXPECT_TRUE(stampWithin(stamp, before, after)) << file;
    EXPECT_EQ(file, commandFile({"1", "4800", "O", "7", "0"}, stamp));
}

}  // namespace
}  // namespace morvik::test
