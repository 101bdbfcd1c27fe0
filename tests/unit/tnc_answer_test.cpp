/*
 * Checks how the bytes received after a command line are sorted into one kind of answer.
 * readTncAnswer gets those bytes, the line that was sent and a year, and returns the kind together
 * with echo, prompt, error text, clock and a printable form of everything received. The tables
 * pair raw answers with the expected fields, first for a line that sets the clock and then for the
 * query that reads it back. The last tests cover precedence between error and clock, the length
 * limit and isTncError by itself.
 */
#include "tnc/tnc_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace morvik::send {
namespace {

using Kind = TncAnswer::Kind;

// The expected echo is the part from "DAY" on. The cases below have it without the backspaces,
// with bells in their place or in small letters, and each counts as an echo.
constexpr const char* kDayLine = "\b\b\b\b\bDAY 261225031005\r";

TEST(TncAnswerTest, SortsWhatCameAfterTheDayLine) {
    struct Case {
        // A std::string and not a char pointer, because one case consists of two bytes 0 and needs
        // its explicit length.
        std::string bytes;
        Kind kind;
        bool echo;
        bool prompt;
        const char* error;
        // Lines are joined with " | " and unprintable bytes are written as \xNN, so the whole
        // answer fits on one line. Bells before the echo are left out, and "5\b \b" removes the
        // extra 5 that it erases.
        const char* shown;
    };
    // The kind and the flags are independent: "EH?" after the echo gives Error although a prompt
    // follows, and prompt is still true. Text that is not understood gives Unreadable in the same
    // way.
    const Case cases[] = {
        {"", Kind::Silent, false, false, "", ""},
        {"DAY 261225031005\r\ncmd:", Kind::Prompt, true, true, "", "DAY 261225031005 | cmd:"},
        {"cmd:DAY 261225031005\r\ncmd:", Kind::Prompt, true, true, "",
         "cmd:DAY 261225031005 | cmd:"},
        {"DAY 261225031005\r\n", Kind::Echo, true, false, "", "DAY 261225031005"},
        {"day 261225031005\r\n", Kind::Echo, true, false, "", "day 261225031005"},
        // The backspaces at the start of an empty line, echoed or rung.
        {"\a\a\a\a\aDAY 261225031005\r\ncmd:", Kind::Prompt, true, true, "",
         "DAY 261225031005 | cmd:"},
        {"DAY 2612250310055\b \b\r\ncmd:", Kind::Prompt, true, true, "", "DAY 261225031005 | cmd:"},
        {"\r\ncmd:", Kind::Prompt, false, true, "", "cmd:"},
        {"DAY 261225031005\r\nEH?\r\ncmd:", Kind::Error, true, true, "EH?",
         "DAY 261225031005 | EH? | cmd:"},
        {"DAY 261225031005\r\n?bad\r\ncmd:", Kind::Error, true, true, "?bad",
         "DAY 261225031005 | ?bad | cmd:"},
        {"DAY 261225031005\r\nInput ignored\r\n", Kind::Error, true, false, "Input ignored",
         "DAY 261225031005 | Input ignored"},
        {"Value out of range\r\ncmd:", Kind::Error, false, true, "Value out of range",
         "Value out of range | cmd:"},
        // A question mark alone is no known error: monitored queries start so.
        {"?\x1b[2J\r\ncmd:", Kind::Unreadable, false, true, "", "?\\x1b[2J | cmd:"},
        {"DAY 261225031005\r\n?APRS?\r\ncmd:", Kind::Unreadable, true, true, "",
         "DAY 261225031005 | ?APRS? | cmd:"},
        // What came before the echo is shown, not judged; so is monitored
        // traffic and its text line.
        {"EH?\r\ncmd:DAY 261225031005\r\ncmd:", Kind::Prompt, true, true, "",
         "EH? | cmd:DAY 261225031005 | cmd:"},
        {"DAY 261225031005\r\nN0CALL>APRS,WIDE1-1 <UI>:\r\n?APRS?\r\nEH?\r\ncmd:", Kind::Error,
         true, true, "EH?", "DAY 261225031005 | N0CALL>APRS,WIDE1-1 <UI>: | ?APRS? | EH? | cmd:"},
        {"DAY 261225031005\r\nN0CALL-9>APRS:?WX?\r\ncmd:", Kind::Prompt, true, true, "",
         "DAY 261225031005 | N0CALL-9>APRS:?WX? | cmd:"},
        // Another prompt than cmd:, before the echo and after it.
        {"CMD>DAY 261225031005\r\nCMD>", Kind::Prompt, true, true, "",
         "CMD>DAY 261225031005 | CMD>"},
        {"DAY 261225031005\r\n>", Kind::Prompt, true, true, "", "DAY 261225031005 | >"},
        // Noise from a line at another speed, or another program's text.
        {"\xf8\xf8\xf8\xf8", Kind::Unreadable, false, false, "", "\\xf8\\xf8\\xf8\\xf8"},
        {"\xf8\x1f>", Kind::Unreadable, false, false, "", "\\xf8\\x1f>"},
        {"DAY 261225031005\r\nCONNECTED to N0CALL\r\ncmd:", Kind::Unreadable, true, true, "",
         "DAY 261225031005 | CONNECTED to N0CALL | cmd:"},
        {std::string("\0\0", 2), Kind::Unreadable, false, false, "", "\\x00\\x00"},
        {"\r\n\r\n", Kind::LineEnd, false, false, "", "\\x0d\\x0a\\x0d\\x0a"},
    };
    for (const Case& c : cases) {
        const TncAnswer answer = readTncAnswer(c.bytes, kDayLine, 2026);
        EXPECT_EQ(answer.kind, c.kind) << c.bytes;
        EXPECT_EQ(answer.echo, c.echo) << c.bytes;
        EXPECT_EQ(answer.prompt, c.prompt) << c.bytes;
        EXPECT_EQ(answer.error, c.error) << c.bytes;
        EXPECT_EQ(answer.shown, c.shown) << c.bytes;
        // The echo contains the digits of a date, but it must not be taken for a clock reading.
        EXPECT_FALSE(answer.clock.has_value()) << c.bytes;
    }
}

TEST(TncAnswerTest, ReadsTheClockBackAfterTheQuery) {
    using namespace std::chrono;
    struct Case {
        const char* bytes;
        // False covers both the plain message and the date 01/00/2000, whose day 0 is no calendar
        // day. Both are still answers of kind Clock.
        bool set;
    };
    const Case cases[] = {
        {"DAY\r\nDAYTIME 25-Dec-26 03:10:05\r\ncmd:", true},
        {"DAY\r\n12/25/2026 03:10:05\r\ncmd:", true},
        {"12/25/2026 03:10:05\r\n", true},
        {"DAY\r\n?clock not set\r\ncmd:", false},
        {"DAY\r\nDAYTIME 01/00/2000 00:00:00\r\ncmd:", false},
    };
    for (const Case& c : cases) {
        const TncAnswer answer = readTncAnswer(c.bytes, "DAY\r", 2026);
        EXPECT_EQ(answer.kind, Kind::Clock) << c.bytes;
        // ASSERT and not EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(answer.clock.has_value()) << c.bytes;
        EXPECT_EQ(answer.clock->set, c.set) << c.bytes;
        if (c.set) {
            // A local time without a time zone. The two-digit year in "25-Dec-26" must come out as
            // 2026, the same as the four-digit form.
            EXPECT_EQ(answer.clock->time,
                      local_days(year(2026) / 12 / 25) + hours(3) + minutes(10) + seconds(5));
        }
        // "?clock not set" starts with a question mark like "?bad", but must not be reported as an
        // error.
        EXPECT_TRUE(answer.error.empty()) << c.bytes;
    }
}

TEST(TncAnswerTest, OnlyAnErrorRightAfterTheLineIsARefusal) {
    // Right after the line it outweighs a clock; after another line it is
    // text shown.
    const TncAnswer first =
        readTncAnswer("DAY\r\nEH?\r\n12/25/2026 03:10:05\r\ncmd:", "DAY\r", 2026);
    EXPECT_EQ(first.kind, Kind::Error);
    // The clock is still filled in although the kind is Error, so a caller has to look at the kind
    // before using it.
    EXPECT_TRUE(first.clock.has_value());
    const TncAnswer later = readTncAnswer("12/25/2026 03:10:05\r\nEH?\r\ncmd:", "DAY\r", 2026);
    EXPECT_EQ(later.kind, Kind::Clock);
    EXPECT_EQ(later.error, "");
}

TEST(TncAnswerTest, ALongAnswerIsCutOnItsLine) {
    const TncAnswer answer = readTncAnswer(std::string(5000, 'x') + "\r\ncmd:", kDayLine, 2026);
    EXPECT_EQ(answer.kind, Kind::Unreadable);
    EXPECT_LT(answer.shown.size(), 200U);
    // The count fits the joined text and not the 5006 bytes received: 5000 for the 'x's, 3 for " |
    // " and 4 for "cmd:" make 5007.
    EXPECT_NE(answer.shown.find("... (5007 bytes)"), std::string::npos) << answer.shown;
}

// Case and surrounding blanks do not matter, and text may follow directly, as in "EH?DAY". A
// question mark needs a known word after it: "?EH" is an error, while "?" and "?WX?" are not, and
// neither is "EH" without its mark.
TEST(TncAnswerTest, KnowsTheErrorLines) {
    for (const char* line : {"EH?", "eh?", "?bad", "?EH", "Input ignored", "Value out of range",
                             "  EH?  ", "EH?DAY"}) {
        EXPECT_TRUE(isTncError(line)) << line;
    }
    for (const char* line :
         {"?clock not set", "cmd:", "DAY 261225031005", "", "EH", "bad?", "?", "?APRS?", "?WX?"}) {
        EXPECT_FALSE(isTncError(line)) << line;
    }
}

}  // namespace
}  // namespace morvik::send
