/*
 * Checks how long listenToTnc listens, what it keeps and how the answer is put into words. It must
 * stop soon after a prompt, later when the TNC merely falls quiet, and at a bound in any case.
 * ScriptedTncLine runs on simulated time, so durations are compared exactly. A test sends first
 * and listens after, passing the sent line along so that its echo can be told from an answer. The
 * last test covers readTncAnswer and answerLine, which need no line at all.
 */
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

constexpr LineSettings k9600{};  // 9600,N,8,1: 1.04 ms a character
// The echo scripted below lacks the five backspaces, so the listening has to recognize it without
// them. The digits are year, month, day, hour, minute and second, two each.
constexpr const char* kDayLine = "\b\b\b\b\bDAY 261225031005\r";

TEST(TncListeningTest, EndsAtThePromptAfterQuietOrAtTheBound) {
    // Two characters' time at 9600 baud after the quiet time, three after a
    // prompt, to the millisecond below.
    constexpr auto kQuiet = kQuietTime + 2ms;
    // The cases hold this between 11 and 51 ms: after a prompt at 9 ms, bytes at 20 ms must still
    // be heard and those at 60 ms must not.
    constexpr auto kSettle = kPromptSettle + 3ms;
    struct Case {
        const char* name;
        std::vector<TncChunk> chunks;
        std::string heard;
        std::chrono::milliseconds took;
    };
    // In the last cases the bound cuts in. Bytes every 250 to 300 ms keep the quiet time from
    // running out, so "e" at 1100 ms is lost to the bound of 1 s. The echo alone does not start
    // the quiet time, so it waits for the bound as silence does.
    const Case cases[] = {
        {"prompt",
         {{5ms, "DAY 261225031005\r\n"}, {9ms, "cmd:"}, {60ms, "late"}},
         "DAY 261225031005\r\ncmd:",
         9ms + kSettle},
        {"prompt in upper case, blank after", {{5ms, "CMD: "}}, "CMD: ", 5ms + kSettle},
        {"a prompt of its own",
         {{5ms, "DAY 261225031005\r\n"}, {9ms, "N0CALL>"}},
         "DAY 261225031005\r\nN0CALL>",
         9ms + kSettle},
        // Monitored traffic that starts like a prompt goes on within the
        // settling time.
        {"a call sign, then more",
         {{5ms, "DAY 261225031005\r\n"},
          {9ms, "N0CALL>"},
          {20ms, "APRS:?APRS?\r\n"},
          {25ms, "cmd:"}},
         "DAY 261225031005\r\nN0CALL>APRS:?APRS?\r\ncmd:",
         25ms + kSettle},
        {"no prompt: quiet after the last byte",
         {{5ms, "EH?\r\n"}, {200ms, "more\r\n"}},
         "EH?\r\nmore\r\n",
         200ms + kQuiet},
        // The quiet time starts only once the TNC has begun to answer: a
        // slow TNC thinks for 600 ms after the echo.
        {"a slow answer after the echo",
         {{5ms, "DAY 2612250"}, {8ms, "31005\r\n"}, {608ms, "EH?\r\n"}},
         "DAY 261225031005\r\nEH?\r\n",
         608ms + kQuiet},
        {"the echo alone", {{5ms, "DAY 261225031005\r\n"}}, "DAY 261225031005\r\n", kListenTime},
        {"silence", {}, "", kListenTime},
        {"bytes until the bound",
         {{100ms, "a"}, {350ms, "b"}, {600ms, "c"}, {900ms, "d"}, {1100ms, "e"}},
         "abcd",
         kListenTime},
        {"after the bound", {{1500ms, "cmd:"}}, "", kListenTime},
    };
    for (const Case& c : cases) {
        ScriptedTncLine line(always(c.chunks));
        // The line must be sent before the listening starts, as the script's answer is released by
        // the send.
        line.send(kDayLine);
        const Heard heard = listenToTnc(line, kDayLine, k9600);
        EXPECT_EQ(heard.bytes, c.heard) << c.name;
        EXPECT_EQ(line.elapsed(), c.took) << c.name;
        EXPECT_FALSE(heard.stopped) << c.name;
        EXPECT_FALSE(heard.failure.has_value()) << c.name;
    }
}

TEST(TncListeningTest, EveryBoundGrowsWithTheCharactersTime) {
    struct Case {
        LineSettings settings;
        std::chrono::milliseconds bound;
    };
    // Start, parity and stop bits count too: 8 data bits with parity and 2 stop bits make 12, so
    // 64 characters at 300 baud take 64 * 12 / 300 = 2.56 s. At 1200 baud with 10 bits they take
    // 533 ms, and with the 300 ms that stays below kListenTime, which is then the bound.
    const Case cases[] = {
        {{}, kListenTime},
        {{1200, Parity::Even, 7, 1}, kListenTime},
        // 64 characters after 300 ms of thought: 10, 11 and 12 bits.
        {{300, Parity::None, 8, 1}, 300ms + 2134ms},
        {{300, Parity::Even, 7, 2}, 300ms + 2347ms},
        {{300, Parity::Even, 8, 2}, 300ms + 2560ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listenBound(kListenTime, c.settings), c.bound) << settingsText(c.settings);
    }
    // At 300 baud with 12-bit characters the read-back's 37 characters
    // take 1.48 s: all of them are heard.
    const LineSettings slow{300, Parity::Even, 8, 2};
    std::vector<TncChunk> paced;
    const std::string answer = "DAY\r\nDAYTIME 02-Jan-27 10:05:33\r\ncmd:";
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // A character counts as received once its last bit is in, so the first comes at 40 ms (12
        // bits at 300 baud) and the 37th at 1480 ms, well past kListenTime.
        paced.push_back({std::chrono::milliseconds(40 * (i + 1)), answer.substr(i, 1)});
    }
    ScriptedTncLine line(always(paced), 300);
    line.send("DAY\r");
    EXPECT_EQ(listenToTnc(line, "DAY\r", slow).bytes, answer);
}

TEST(TncListeningTest, TheArrivalOfAByteLessTheBytesAfterItInItsRead) {
    ScriptedTncLine line(always({{100ms, "DAY\r\n"}, {200ms, "12/25/2026 03:10:05\r\ncmd:"}}));
    line.send("DAY\r");
    const LineSettings slow{300, Parity::None, 8, 1};  // 33.3 ms a character
    const Heard heard = listenToTnc(line, "DAY\r", slow);
    // One arrival is kept for each read, not for each byte; arrivalOf works out the rest from the
    // character's time.
    ASSERT_EQ(heard.arrivals.size(), 2U);
    const auto start = TncLine::Clock::time_point{};
    // Byte 4 is the last of the first read, so nothing is taken off.
    EXPECT_EQ(arrivalOf(heard, 4, slow), start + 100ms);
    // The clock's first character, 24 characters before its read's last.
    EXPECT_EQ(arrivalOf(heard, 5, slow), start + 200ms - transmissionTime(slow, 24));
}

TEST(TncListeningTest, AStopOrAFailureEndsIt) {
    ScriptedTncLine stopped(always({{5ms, "DAY"}, {10ms, "", true}, {15ms, "cmd:"}}));
    stopped.send("\r");
    const Heard heardStopped = listenToTnc(stopped, "\r", k9600);
    EXPECT_TRUE(heardStopped.stopped);
    // What came before the stop is kept, and the prompt scripted after it is not waited for.
    EXPECT_EQ(heardStopped.bytes, "DAY");

    ScriptedTncLine failed(always({{5ms, "", false, "Input/output error"}}));
    failed.send("\r");
    const Heard heardFailed = listenToTnc(failed, "\r", k9600);
    ASSERT_TRUE(heardFailed.failure.has_value());
    EXPECT_EQ(heardFailed.failure->text(), "Input/output error");
}

TEST(TncListeningTest, StopsListeningToATncThatKeepsTalking) {
    std::vector<TncChunk> flood;
    // 10,000 bytes within 100 ms, with no prompt and no pause: neither the quiet time nor the
    // bound can end this, only the limit on bytes.
    for (int i = 1; i <= 100; ++i) {
        flood.push_back({std::chrono::milliseconds(i), std::string(100, 'x')});
    }
    ScriptedTncLine line(always(flood));
    line.send("\r");
    // The limit is checked between reads and a read is never split, so the last chunk of 100 goes
    // 4 bytes past it.
    EXPECT_EQ(listenToTnc(line, "\r", k9600).bytes.size(), kHeardBytes + 4);  // whole chunks
}

TEST(TncListeningTest, ReportsTheAnswerOnOneLine) {
    EXPECT_EQ(answerLine(readTncAnswer("", "DAY 1\r", 2026), kListenTime),
              "no answer from the TNC within 1 s: it may be off, at another speed, have its echo "
              "off, or be in KISS or host mode");
    // 2860 ms is the bound for 12-bit characters at 300 baud, shown to a tenth of a second.
    EXPECT_EQ(answerLine(readTncAnswer("", "DAY 1\r", 2026), 2860ms).substr(0, 36),
              "no answer from the TNC within 2.9 s:");
    EXPECT_EQ(answerLine(readTncAnswer("DAY 1\r\nEH?\r\ncmd:", "DAY 1\r", 2026), kListenTime),
              "the TNC refused the command: EH?");
    EXPECT_EQ(answerLine(readTncAnswer("DAY 1\r\ncmd:", "DAY 1\r", 2026), kListenTime),
              "the TNC answered: DAY 1 | cmd:");
    // Control characters are written out as escapes, so that an answer cannot act on the terminal
    // that shows it.
    EXPECT_EQ(answerLine(readTncAnswer("\x1b[2J", "DAY 1\r", 2026), kListenTime),
              "the TNC answered: \\x1b[2J");
    // A TNC with its echo off that sends only its line end.
    EXPECT_EQ(answerLine(readTncAnswer("\r\n", "DAY 1\r", 2026), kListenTime),
              "no answer, only a line end: the TNC may have its echo off; --verify reads its "
              "clock back");
}

}  // namespace
}  // namespace morvik::send
