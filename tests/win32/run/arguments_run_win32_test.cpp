// The command line of the real programs on Windows: "/?" and "-?", the
// switches Windows users type, show the help as --help does.
#include <gtest/gtest.h>

#include <string>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

TEST(ArgumentsRunWin32Test, TheWindowsHelpSwitchesShowTheHelp) {
    TempDir folder;
    const PipedRun help =
        runPiped(Command{{morvikProgram(), "--help"}, {}, folder.path()}, PipedInput::bytes(""));
    ASSERT_TRUE(help.exit.exitedWith(0)) << describe(help.exit);
    ASSERT_TRUE(help.out.starts_with("Usage: morvik")) << help.out;
    for (const char* windowsHelp : {"/?", "-?"}) {
        const PipedRun run = runPiped(Command{{morvikProgram(), windowsHelp}, {}, folder.path()},
                                      PipedInput::bytes(""));
        EXPECT_TRUE(run.exit.exitedWith(0)) << windowsHelp << ": " << describe(run.exit);
        EXPECT_EQ(run.out, help.out) << windowsHelp;
        EXPECT_EQ(run.err, "") << windowsHelp;
    }
    EXPECT_FALSE(folder.read("MORVIK.BAT").has_value());
}

}  // namespace
}  // namespace morvik::test
