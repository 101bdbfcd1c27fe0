/*
 * Tests the comparison of the TNC's clock with the PC's from the bottom up. clockAgrees and
 * clockReport get readings and PC times that readingAt and pcAt build around one fixed moment;
 * checkTncClock then runs against a ScriptedTncLine, which hands out prepared answers at set
 * times. The PC clock goes into checkTncClock as a function, so a test decides what time it is and
 * can expect an exact report. Verdict and wording are both compared, so a changed message has to
 * be changed here too.
 */
#include "tnc/tnc_clock_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_tnc_line.h"

namespace morvik::send {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::always;
using test::ScriptedTncLine;
using test::TncChunk;
using PcTime = local_time<nanoseconds>;

// 25 December 2026, 03:10:05 and the fraction given.
PcTime pcAt(milliseconds fraction, seconds shift = 0s) {
    // shift moves the moment by whole seconds and fraction places it within the second:
    // pcAt(310ms, -13s) is 03:09:52.31.
    return local_days(year(2026) / 12 / 25) + hours(3) + minutes(10) + seconds(5) + shift +
           fraction;
}

local_seconds readingAt(seconds shift) {
    // The floor drops nothing here, as the fraction is 0; it is needed for the type, since a time
    // in nanoseconds does not convert to one in seconds by itself.
    return floor<seconds>(pcAt(0ms, shift));
}

// A TNC that shows second r may be anywhere from r up to just before r + 1 s. It agrees if the PC
// is less than a second outside that span, so PC minus reading must lie above -1 s and below 2 s.
// A reading of 03:10:04 agrees at 03:10:05.999 (1.999 s) but not at 03:10:06.000 (2 s); one of
// 03:10:06 agrees at 03:10:05.310 (-0.69 s) but not at 03:10:05.000 (-1 s).
TEST(TncClockCheckTest, AgreesWithinASecondOfTheSecondShown) {
    struct Case {
        seconds reading;  // from 03:10:05
        milliseconds pc;  // past 03:10:05
        bool agrees;
    };
    const Case cases[] = {
        {0s, 310ms, true},   {-1s, 310ms, true},     {-1s, 999ms, true}, {1s, 310ms, true},
        {-2s, 310ms, false}, {2s, 0ms, false},       {1s, 0ms, false},   {-1s, 1000ms, false},
        {0s, 1999ms, true},  {-3600s, 310ms, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clockAgrees(readingAt(c.reading), pcAt(c.pc)), c.agrees)
            << c.reading.count() << " " << c.pc.count();
    }
}

// An error of seconds is given as a span one second wide, because the TNC's fraction is unknown:
// 03:09:52 against 03:10:05.31 is 13.31 s behind if that second has just begun and 12.31 s if it
// is about to end. Larger errors are told in minutes, hours or days, and the dates appear when the
// clocks are a day apart. The PC's fraction is cut to hundredths, not rounded: .999 shows as .99.
TEST(TncClockCheckTest, ReportsTheTncClockAgainstThePcs) {
    EXPECT_EQ(clockReport(readingAt(0s), pcAt(310ms)), "TNC clock 03:10:05, PC 03:10:05.31: set");
    EXPECT_EQ(
        clockReport(readingAt(-13s), pcAt(310ms)),
        "TNC clock 03:09:52, PC 03:10:05.31: 12.3 to 13.3 s behind: the TNC did not take the time; "
        "check its answer to the DAY line and that it takes the clock command with 12 "
        "digits");
    // substr keeps the report up to the words under test; the advice that follows a wrong clock is
    // compared in full above.
    EXPECT_EQ(clockReport(readingAt(5s), pcAt(999ms)).substr(0, 50),
              "TNC clock 03:10:10, PC 03:10:05.99: 4.0 to 5.0 s a");
    EXPECT_EQ(clockReport(readingAt(-3h), pcAt(0ms)).substr(0, 52),
              "TNC clock 00:10:05, PC 03:10:05.00: 3 hours behind: ");
    EXPECT_EQ(clockReport(readingAt(-days(1)), pcAt(0ms)).substr(0, 71),
              "TNC clock 2026-12-24 03:10:05, PC 2026-12-25 03:10:05.00: 1 day behind:");
    // A TNC 2.1 s behind reads 03:10:02 at 03:10:05.00 at worst: never "3.0 s behind".
    EXPECT_EQ(clockReport(readingAt(-3s), pcAt(0ms)).substr(0, 55),
              "TNC clock 03:10:02, PC 03:10:05.00: 2.0 to 3.0 s behind");
    EXPECT_EQ(clockReport(readingAt(0s), pcAt(310ms), " UTC"),
              "TNC clock 03:10:05, PC 03:10:05.31 UTC: set");
    EXPECT_EQ(clockReport(readingAt(-5min), pcAt(0ms)).substr(0, 50),
              "TNC clock 03:05:05, PC 03:10:05.00: 5 minutes behi");
}

// Each chunk has its time and its bytes and, where given, a stop flag and the text of a device
// error.
struct CheckCase {
    const char* name;
    std::vector<TncChunk> chunks;
    bool set;
    std::string report;
};

TEST(TncClockCheckTest, AsksTheTncAndReadsItsAnswer) {
    const std::string unreadable =
        ": check that it shows its clock as mm/dd/yyyy hh:mm:ss (its DAYSTR setting) or as "
        "dd-Mon-yy hh:mm:ss";
    // Reports quote the TNC's lines joined by a bar. The date 01/00/2000 means a clock never set,
    // even after it has run for 7 s, so it is not reported as years behind. The second case shows
    // that a reading does not need a prompt after it.
    const CheckCase cases[] = {
        {"set",
         {{10ms, "DAY\r\nDAYTIME 25-Dec-26 03:10:05\r\ncmd:"}},
         true,
         "TNC clock 03:10:05, PC 03:10:05.27: set"},
        {"set, the second before, no prompt",
         {{10ms, "DAY\r\n12/25/2026 03:10:04\r\n"}},
         true,
         "TNC clock 03:10:04, PC 03:10:05.28: set"},
        {"did not take the set",
         {{10ms, "DAY\r\n12/25/2026 02:10:04\r\ncmd:"}},
         false,
         "TNC clock 02:10:04, PC 03:10:05.28: 1 hour behind: the TNC did not take the time; "
         "check its answer to the DAY line and that it takes the clock command with 12 digits"},
        {"never set",
         {{10ms, "DAY\r\n?clock not set\r\ncmd:"}},
         false,
         "the TNC's clock is not set (DAY | ?clock not set | cmd:): it did not take the DAY line; "
         "check its answer to it"},
        {"fresh clock",
         {{10ms, "DAY\r\n01/00/2000 00:00:07\r\ncmd:"}},
         false,
         "the TNC's clock is not set (DAY | 01/00/2000 00:00:07 | cmd:): it did not take the DAY "
         "line; check its answer to it"},
        {"silent",
         {},
         false,
         "no answer to DAY within 1 s: check that the TNC is on, in command mode (not KISS or "
         "host mode) and at the speed of TNC.INI"},
        {"refused",
         {{10ms, "DAY\r\nEH?\r\ncmd:"}},
         false,
         "the TNC refused DAY: EH?: its firmware may not read its clock back"},
        {"unreadable",
         {{10ms, "DAY\r\n2026-12-25 03:10:05\r\ncmd:"}},
         false,
         "the TNC's answer to DAY cannot be read as a clock: DAY | 2026-12-25 03:10:05 | cmd:" +
             unreadable},
        {"only the prompt",
         {{10ms, "DAY\r\ncmd:"}},
         false,
         "the TNC's answer to DAY cannot be read as a clock: DAY | cmd:" + unreadable},
        {"stopped", {{10ms, "", true}}, false, "stopped while reading the TNC's clock"},
        {"failed",
         {{10ms, "", false, "Input/output error"}},
         false,
         "the device failed while reading the TNC's clock: Input/output error"},
    };
    for (const CheckCase& c : cases) {
        ScriptedTncLine line(always(c.chunks));
        // The PC's clock runs with the double's: the answer came whole at
        // 03:10:05.31, so the TNC began it the answer's characters earlier
        // (an answer without a prompt is over only once the quiet time has
        // passed after it).
        const PcTime start = pcAt(300ms);
        const auto begin = line.now();
        // The PC time reported is that of the clock's first character. In the case an hour behind,
        // some 25 characters of 1.04 ms each come off 03:10:05.31, which leaves about 03:10:05.28.
        const ClockCheck check =
            checkTncClock(line, LineSettings{}, [&] { return start + (line.now() - begin); });
        EXPECT_EQ(check.set, c.set) << c.name;
        EXPECT_EQ(check.report, c.report) << c.name;
        // An ASSERT, because sent()[0] must exist for the next line. The count also shows that DAY
        // is not sent again when the answer is missing or unreadable.
        ASSERT_EQ(line.sent().size(), 1U) << c.name;
        EXPECT_EQ(line.sent()[0].first, "DAY\r") << c.name;
        // The expected flag hangs on the case's name, so renaming "stopped" means changing this
        // line as well.
        EXPECT_EQ(check.stopped, std::string(c.name) == "stopped") << c.name;
    }
}

TEST(TncClockCheckTest, WhatCameBeforeTheQueryIsNoAnswerToIt) {
    // A prompt left unread, then a TNC that takes 100 ms to answer: the
    // prompt once ended the listening before the clock came.
    ScriptedTncLine line([](std::string_view sent, int /*speed*/) {
        // The bare CR gets its prompt at once; whatever else is sent gets the clock 100 ms later.
        return sent == "\r" ? std::vector<TncChunk>{{0ms, "cmd:"}}
                            : std::vector<TncChunk>{{100ms, "DAY\r\n12/25/2026 03:10:05\r\ncmd:"}};
    });
    line.send("\r");
    const ClockCheck check = checkTncClock(line, LineSettings{}, [] { return pcAt(100ms); });
    EXPECT_TRUE(check.set) << check.report;
    // The discard has to come before DAY goes out, since one made after it could throw away the
    // answer itself.
    EXPECT_EQ(line.discards, 1);
}

TEST(TncClockCheckTest, AFailedQueryIsNoCheck) {
    ScriptedTncLine line(always({{10ms, "DAY\r\n12/25/2026 03:10:05\r\ncmd:"}}));
    // The scripted answer is a good clock, so a failed check can come only from the send. The
    // problem and the advice both reach the report, joined by a colon.
    line.sendResult.failure =
        SendFailure{"the device does not take the bytes within 2 s", "check the adapter"};
    const ClockCheck check = checkTncClock(line, LineSettings{}, [] { return pcAt(0ms); });
    EXPECT_FALSE(check.set);
    EXPECT_EQ(check.report,
              "DAY could not be sent to read the TNC's clock: the device does not take the bytes "
              "within 2 s: check the adapter");
    // With no query sent there is no answer to wait for, so the check returns without a single
    // read.
    EXPECT_EQ(line.reads, 0);
}

}  // namespace
}  // namespace morvik::send
