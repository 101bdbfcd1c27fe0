// The command line of the real programs on Windows: "/?" and "-?", the
// switches Windows users type, show the help as --help does.
#include <gtest/gtest.h>

#include <string>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

TEST(ArgumentsRunWin32Test, TheWindowsHelpSwitchesShowTheHelp) {
    // "morvik.exe" has 10 characters; cutting them off leaves the folder with its separator, ready
    // for either program name.
    const std::string folderOfPrograms = morvikProgram().substr(0, morvikProgram().size() - 10);
    for (const char* program : {"morvik.exe", "morvik-send.exe"}) {
        TempDir folder;
        const std::string path = folderOfPrograms + program;
        const PipedRun help =
            runPiped(Command{{path, "--help"}, {}, folder.path()}, PipedInput::bytes(""));
        // Fatal, because this output is the reference for the comparisons below: they would mean
        // nothing if --help itself had failed.
        ASSERT_TRUE(help.exit.exitedWith(0)) << program << ": " << describe(help.exit);
        ASSERT_TRUE(help.out.starts_with("Usage: morvik")) << help.out;
        EXPECT_NE(help.out.find("TNC.DOC"), std::string::npos) << help.out;
        for (const char* windowsHelp : {"/?", "-?"}) {
            const PipedRun run =
                runPiped(Command{{path, windowsHelp}, {}, folder.path()}, PipedInput::bytes(""));
            EXPECT_TRUE(run.exit.exitedWith(0))
                << program << " " << windowsHelp << ": " << describe(run.exit);
            // Compared in full with the --help text of the same program, so each switch must give
            // the same help and not merely some usage message.
            EXPECT_EQ(run.out, help.out) << program << " " << windowsHelp;
            EXPECT_EQ(run.err, "") << program << " " << windowsHelp;
        }
        // Checked after all three runs: asking for help must not leave a MORVIK.BAT in the folder.
        EXPECT_FALSE(folder.read("MORVIK.BAT").has_value());
    }
}

TEST(ArgumentsRunWin32Test, TheSendersHelpNamesComPortsAndNoPosixDevice) {
    const std::string sender =
        morvikProgram().substr(0, morvikProgram().size() - 10) + "morvik-send.exe";
    // The sender's help is checked for what it names and for what it must leave out; the whole
    // text is printed when a check fails.
    TempDir folder;
    const PipedRun help =
        runPiped(Command{{sender, "/?"}, {}, folder.path()}, PipedInput::bytes(""));
    EXPECT_NE(help.out.find("COM3"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("/dev/"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("man morvik"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace morvik::test
