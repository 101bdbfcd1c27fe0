// morvik's command line: --help and --version answer and end, anything else
// is refused; none of them touches a file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

// A FIFO in place of TNC.INI: opening it to read would wait for a writer
// that never comes, so a run that reads the settings does not finish.
// MORVIK.BAT is absent and must stay so.
void prepareUntouchable(const TempDir& directory) {
    ASSERT_EQ(::mkfifo(directory.file("TNC.INI").c_str(), 0644), 0);
}

std::vector<std::string> namesIn(const TempDir& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(CommandLine, HelpAndVersionAnswerAndTouchNoFile) {
    struct Case {
        const char* argument;
        std::string start;
        std::string end;
    };
    const std::string version = versionNotice("morvik", MORVIK_VERSION_TEXT);
    for (const Case& c : {Case{"--help", "Usage: morvik\n", helpEnd(MORVIK_MAINTAINER)},
                          Case{"--version", version, version}}) {
        SCOPED_TRACE(c.argument);
        TempDir directory;
        prepareUntouchable(directory);
        const PipedRun run =
            runPiped(Command{{MORVIK_BINARY, c.argument}, realClockEnvironment(), directory.path()},
                     PipedInput::devNull(), std::chrono::seconds(5));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_TRUE(run.out.starts_with(c.start)) << run.out;
        EXPECT_TRUE(run.out.ends_with(c.end)) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{"TNC.INI"});
    }
}

TEST(CommandLine, AnyOtherArgumentIsRefusedWithStatus2AndTouchesNoFile) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-h"}, {"TNC.INI"}, {"--help", "--version"}, {""}}) {
        SCOPED_TRACE(arguments[0]);
        TempDir directory;
        prepareUntouchable(directory);
        std::vector<std::string> argv{MORVIK_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const PipedRun run = runPiped(Command{argv, realClockEnvironment(), directory.path()},
                                      PipedInput::devNull(), std::chrono::seconds(5));
        EXPECT_TRUE(run.exit.exitedWith(2)) << describe(run.exit);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "morvik: no arguments are taken; see morvik --help\n");
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{"TNC.INI"});
    }
}

}  // namespace
}  // namespace morvik::test
