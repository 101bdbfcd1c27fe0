/*
 * Feeds a LineSplitter input cut into chosen bursts and checks the lines it gives and how far it
 * reads. The end of input is a Failure thrown by next, so lines are collected by calling it until
 * it throws; a last line without a line end is still given before that. The byte count of the
 * input shows that a CR ends a line at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_splitter.h"
#include "failure/failure.h"
#include "support/byte_script.h"

namespace morvik {
namespace {

// Every line the splitter gives until the input is exhausted.
std::vector<std::string> linesOf(std::vector<std::string> bursts) {
    test::ByteScript input(std::move(bursts));
    LineSplitter splitter(input);
    std::vector<std::string> lines;
    for (;;) {
        try {
            lines.push_back(splitter.next());
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, "Input past end of file");
            EXPECT_EQ(failure.location, "standard input");
            return lines;
        }
        // A splitter that never throws would keep this loop running; the limit, far above what the
        // cases give, turns that into a test failure.
        if (lines.size() > 100) {
            ADD_FAILURE() << "no end of input";
            return lines;
        }
    }
}

using Lines = std::vector<std::string>;

TEST(LineSplitter, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> input;
        Lines lines;
    };
    const Case cases[] = {
        {"LF", {"ab\ncd\n"}, {"ab", "cd"}},
        {"CR LF", {"ab\r\ncd\r\n"}, {"ab", "cd"}},
        {"CR alone", {"ab\rcd\r"}, {"ab", "cd"}},
        {"mixed", {"a\rb\nc\r\nd"}, {"a", "b", "c", "d"}},
        {"no final line end", {"ab\ncd"}, {"ab", "cd"}},
        {"empty lines", {"\n\r\n\r\n"}, {"", "", ""}},
        {"LF CR is two line ends", {"a\n\rb"}, {"a", "", "b"}},
        {"CR CR is two line ends", {"a\r\rb"}, {"a", "", "b"}},
        {"CR LF split across reads", {"a\r", "\nb\n"}, {"a", "b"}},
        {"nothing at all", {""}, {}},
        {"a last lone CR", {"a\r"}, {"a"}},
        {"blanks and case kept", {" End \t\n"}, {" End \t"}},
        {"NUL bytes dropped", {std::string("a\0b\0\n", 5)}, {"ab"}},
        {"a line of NUL only", {std::string("\0\0\nx\n", 5)}, {"", "x"}},
        {"8-bit bytes kept", {"\xe9t\xe9\n"}, {"\xe9t\xe9"}},
        {"Ctrl-Z is data", {"a\x1a\n"}, {"a\x1a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.input), c.lines) << c.name;
    }
}

TEST(LineSplitter, KeepsTheFirst255BytesOfALongerLineAndReadsThroughTheRest) {
    const std::string kept(255, 'k');
    // With exactly 255 bytes the line is whole. In the two inputs after this one the surplus is
    // read and dropped up to the line end, so that it does not come out as a line before next.
    EXPECT_EQ(linesOf({kept + "\nnext\n"}), (Lines{kept, "next"}));
    EXPECT_EQ(linesOf({kept + "x\nnext\n"}), (Lines{kept, "next"}));
    EXPECT_EQ(linesOf({kept + std::string(100000, 'x') + "\r\nnext"}), (Lines{kept, "next"}));
    // NUL bytes are not counted among the 255.
    EXPECT_EQ(linesOf({std::string(10, '\0') + kept + "\n"}), (Lines{kept}));
}

TEST(LineSplitter, TellsWhichLinesWereCut) {
    const std::string kept(255, 'k');
    test::ByteScript input({kept + "\n" + kept + "x\n" + kept + "\0\n"});
    LineSplitter splitter(input);
    for (const bool cut : {false, true, false}) {
        EXPECT_EQ(splitter.next(), kept);
        // Tells of the line last given, so it is asked after each next; it turns false again once
        // a cut line is followed by a whole one.
        EXPECT_EQ(splitter.cut(), cut);
    }
}

TEST(LineSplitter, DoesNotWaitForTheByteAfterACarriageReturn) {
    // An answer typed into a pipe ends with the CR; the reader must not
    // block for what follows it.
    test::ByteScript input({"yes\r", "\nno\r"});
    LineSplitter splitter(input);
    EXPECT_EQ(splitter.next(), "yes");
    // Three letters and the CR; asking for a fifth byte could block on a pipe. The LF that opens
    // the next burst is dropped by the second call, which would otherwise give an empty line.
    EXPECT_EQ(input.bytesRead, 4U);
    EXPECT_EQ(splitter.next(), "no");
}

}  // namespace
}  // namespace morvik
