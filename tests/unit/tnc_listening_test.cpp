#include "tnc/tnc_listening.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_tnc_line.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;
using test::always;
using test::ScriptedTncLine;
using test::TncChunk;

TEST(TncListeningTest, EndsAtThePromptAfterQuietOrAtTheBound) {
    struct Case {
        const char* name;
        std::vector<TncChunk> chunks;
        std::string heard;
        std::chrono::milliseconds took;
    };
    const Case cases[] = {
        {"prompt",
         {{5ms, "DAY 261225031005\r\n"}, {9ms, "cmd:"}, {20ms, "late"}},
         "DAY 261225031005\r\ncmd:",
         9ms},
        {"prompt in upper case, blank after", {{5ms, "CMD: "}}, "CMD: ", 5ms},
        {"no prompt: quiet after the last byte",
         {{5ms, "EH?\r\n"}, {200ms, "more\r\n"}},
         "EH?\r\nmore\r\n",
         200ms + kQuietTime},
        {"silence", {}, "", kListenTime},
        {"bytes until the bound",
         {{100ms, "a"}, {350ms, "b"}, {600ms, "c"}, {900ms, "d"}, {1100ms, "e"}},
         "abcd",
         kListenTime},
        {"after the bound", {{1500ms, "cmd:"}}, "", kListenTime},
    };
    for (const Case& c : cases) {
        ScriptedTncLine line(always(c.chunks));
        line.send("\r");
        const Heard heard = listenToTnc(line);
        EXPECT_EQ(heard.bytes, c.heard) << c.name;
        EXPECT_EQ(line.elapsed(), c.took) << c.name;
        EXPECT_FALSE(heard.stopped) << c.name;
        EXPECT_FALSE(heard.failure.has_value()) << c.name;
    }
}

TEST(TncListeningTest, AStopOrAFailureEndsIt) {
    ScriptedTncLine stopped(always({{5ms, "DAY"}, {10ms, "", true}, {15ms, "cmd:"}}));
    stopped.send("\r");
    const Heard heardStopped = listenToTnc(stopped);
    EXPECT_TRUE(heardStopped.stopped);
    EXPECT_EQ(heardStopped.bytes, "DAY");

    ScriptedTncLine failed(always({{5ms, "", false, "Input/output error"}}));
    failed.send("\r");
    const Heard heardFailed = listenToTnc(failed);
    ASSERT_TRUE(heardFailed.failure.has_value());
    EXPECT_EQ(heardFailed.failure->text(), "Input/output error");
}

TEST(TncListeningTest, StopsListeningToATncThatKeepsTalking) {
    std::vector<TncChunk> flood;
    for (int i = 1; i <= 100; ++i) {
        flood.push_back({std::chrono::milliseconds(i), std::string(100, 'x')});
    }
    ScriptedTncLine line(always(flood));
    line.send("\r");
    EXPECT_EQ(listenToTnc(line).bytes.size(), kHeardBytes + 4);  // whole chunks
}

TEST(TncListeningTest, ReportsTheAnswerOnOneLine) {
    EXPECT_EQ(answerLine(readTncAnswer("", "DAY 1\r", 2026)),
              "no answer from the TNC within 1 s: it may be off, at another speed, have its echo "
              "off, or be in KISS or host mode");
    EXPECT_EQ(answerLine(readTncAnswer("DAY 1\r\nEH?\r\ncmd:", "DAY 1\r", 2026)),
              "the TNC refused the command: EH?");
    EXPECT_EQ(answerLine(readTncAnswer("DAY 1\r\ncmd:", "DAY 1\r", 2026)),
              "the TNC answered: DAY 1 | cmd:");
    EXPECT_EQ(answerLine(readTncAnswer("\x1b[2J", "DAY 1\r", 2026)), "the TNC answered: \\x1b[2J");
}

}  // namespace
}  // namespace morvik::send
