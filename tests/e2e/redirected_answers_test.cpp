// Answers from redirected standard input that no keyboard would send: a
// line of a megabyte, bytes 0, CR alone as the line end, no final line end.
// The setup takes them as the terminal would take the typed lines.
#include <gtest/gtest.h>

#include <string>

#include "e2e/morvik_run.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

TEST(RedirectedAnswers, AreTakenLikeTypedLines) {
    MORVIK_NEEDS_FIXED_CLOCK();
    const std::string megabyte(std::size_t{1} << 20, '9');
    // An answer keeps its first 255 characters; the rest of its line is
    // dropped, with the bell once, and the next line is the next answer.
    const std::string kept(255, '9');
    const std::string intro =
        std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction);
    const std::string afterBaudRate =
        comPortBlock("1") + defaultsQuestion("n") + std::string(kCompletionNotice) + pressEnter("");
    struct Case {
        const char* name;
        std::string answers;
        std::string dialog;
    };
    const Case cases[] = {
        {"a line of a megabyte", "y\n" + megabyte + "\n9600\n1\nn\n\n",
         intro + baudRateBlock(kept + "\a") + std::string(kInputError) + baudRateBlock("9600") +
             afterBaudRate},
        {"a yes of a megabyte", "y" + std::string(std::size_t{1} << 20, 'e') + "\n9600\n1\nn\n\n",
         std::string(kSettingsNotFound) + offer("y" + std::string(254, 'e') + "\a") +
             std::string(kIntroduction) + baudRateBlock("9600") + afterBaudRate},
        {"bytes 0 in an answer",
         std::string("y\n9\0"
                     "6\0\0"
                     "00\n\0"
                     "1\nn\n\n",
                     16),
         intro + baudRateBlock("9600") + afterBaudRate},
        {"CR alone as the line end", "y\r9600\r1\rn\r\r",
         intro + baudRateBlock("9600") + afterBaudRate},
        {"line ends mixed", "y\r\n9600\n1\rn\r\n\n", intro + baudRateBlock("9600") + afterBaudRate},
        {"no final line end", "y\n9600\n1\nn\nready",
         intro + baudRateBlock("9600") + comPortBlock("1") + defaultsQuestion("n") +
             std::string(kCompletionNotice) + pressEnter("ready")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const PipedRun run = runPiped(morvikIn(directory), PipedInput::bytes(c.answers));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + c.dialog + normalRunTranscript());
        EXPECT_EQ(directory.read("TNC.INI"), settingsFile({"1", "9600", "N", "8", "1"}));
        EXPECT_EQ(directory.read("MORVIK.BAT"),
                  commandFile({"1", "9600", "N", "8", "1"}, kFixedStamp));
    }
}

}  // namespace
}  // namespace morvik::test
