// A normal run of morvik.exe with redirected streams: the exact bytes of
// its output and of the command file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "morvik_run.h"
#include "stamp_window.h"

namespace morvik::test {
namespace {

// Local time is taken just before and just after the run, so a correct stamp must lie between the
// two. The stamp read from the output then builds both expected texts, which also proves that the
// screen and the command file carry the same one.
TEST(NormalRunWin32Test, ShowsTheCommandAndWritesTheCommandFile) {
    TempFolder folder;
    folder.write("TNC.INI", settingsFile("2", "1200", "E", "7", "1"));
    const std::int64_t before = localTicksNow();
    const ChildRun run = runMorvik(folder, "");
    const std::int64_t after = localTicksNow();
    ASSERT_TRUE(run.finished);
    const std::string stamp = stampIn(run.output);
    EXPECT_TRUE(stampWithin(stamp, before, after)) << stamp;
    EXPECT_EQ(run.output, std::string(kBanner) + sendingCommand(stamp));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitCode, 0U);
    const std::string expected = commandFile("2", "1200,E,7,1", stamp);
    // Fixes the size of the helper's own text: 14 and 11 bytes for the first two lines, 29 for
    // MODE and 36 for ECHO with its twelve-character stamp. An empty stamp would give 78.
    EXPECT_EQ(expected.size(), 90U);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), expected);
    // The settings file is only read.
    EXPECT_EQ(folder.read("TNC.INI").value_or("missing"), settingsFile("2", "1200", "E", "7", "1"));
}

TEST(NormalRunWin32Test, ValuesAreTakenByPositionAndCopiedUnchanged) {
    TempFolder folder;
    // Lines ending in CR alone, a baud rate of 300 with its blank, a
    // lower-case parity, no comment lines.
    folder.write("TNC.INI", "3\r300    <=== BAUD\rn\r8\r0");
    const ChildRun run = runMorvik(folder, std::nullopt);
    const std::string stamp = stampIn(run.output);
    EXPECT_EQ(run.output, std::string(kBanner) + sendingCommand(stamp));
    EXPECT_EQ(run.exitCode, 0U);
    // The blank after 300 stays in front of the comma, and the n is not raised to upper case.
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"), commandFile("3", "300 ,n,8,0", stamp));
}

TEST(NormalRunWin32Test, AnOlderLongerCommandFileIsReplacedWhole) {
    TempFolder folder;
    folder.write("TNC.INI", settingsFile("4", "9600", "N", "8", "1"));
    // Far longer than the new file, so any x left behind its end would break the comparison.
    folder.write("MORVIK.BAT", std::string(1000, 'x'));
    const ChildRun run = runMorvik(folder, "");
    EXPECT_EQ(run.exitCode, 0U);
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"),
              commandFile("4", "9600,N,8,1", stampIn(run.output)));
    // Also proves that no helper or backup file stays in the folder.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
}

TEST(NormalRunWin32Test, AnOutputWhoseReaderHasGoneStillGivesTheCommandFile) {
    TempFolder folder;
    folder.write("TNC.INI", settingsFile("1", "4800", "O", "7", "0"));
    const std::int64_t before = localTicksNow();
    const ChildRun run = runMorvik(folder, "", true);
    const std::int64_t after = localTicksNow();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0U);
    const std::string file = folder.read("MORVIK.BAT").value_or("missing");
    // Nothing can be read from the output here, so the stamp comes from the file, whose first "DAY
    // " is in the ECHO line.
    const std::string stamp = stampIn(file);
    EXPECT_TRUE(stampWithin(stamp, before, after)) << file;
    EXPECT_EQ(file, commandFile("1", "4800,O,7,0", stamp));
}

}  // namespace
}  // namespace morvik::test
