/*
 * Runs measureTncClock against simulated TNCs whose true offset is known, so that the result can
 * be held against the truth. The measurement asks for the time again and again until the seconds
 * shown change, and that change places the TNC's clock within the PC's second. ClockKeepingTnc
 * plays a running clock with a chosen offset, drift and delay; ScriptedTncLine alone plays the
 * silent, frozen, stopped and failing ones. The tests also hold the measurement to its limits on
 * requests and time.
 */
#include "tnc/tnc_clock_measurement.h"

#include <gtest/gtest.h>

#include <string>

#include "support/clock_keeping_tnc.h"
#include "support/scripted_tnc_line.h"

namespace morvik::send {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::always;
using test::ClockKeepingTnc;
using test::ScriptedTncLine;
using test::TncChunk;

MeasurementLimits limitsAt(int speed) {
    return {LineSettings{speed}};
}

// The line is built from the TNC's answer function and then given back to the TNC with attach;
// both must be done before the measurement starts. The TNC is taken by reference because the PC
// clock passed on reads it throughout.
ClockMeasurement measure(ClockKeepingTnc& tnc, int speed) {
    ScriptedTncLine line(tnc.answer(), speed);
    tnc.attach(line);
    return measureTncClock(
        line, [&tnc] { return tnc.pcNow(); }, limitsAt(speed));
}

TEST(TncClockMeasurementTest, TheOffsetLiesWithinItsBoundAtEachSpeedAndPhase) {
    struct Case {
        int speed;
        nanoseconds bound;  // at most: half a round trip and the reply delay
    };
    // A character lasts 1.04 ms at 9600 baud and 8.3 ms at 1200, so the round trip, and with it
    // the bound, grows as the speed falls.
    const Case speeds[] = {{9600, 30ms}, {1200, 230ms}};
    const nanoseconds offsets[] = {-4210ms, 0ns, 490ms, 3600s + 370ms, -1ms, -86400s - 999ms};
    for (const Case& c : speeds) {
        for (const nanoseconds offset : offsets) {
            // Starting at different points of the PC's second moves the first request relative to
            // the TNC's tick.
            for (const milliseconds start : {0ms, 120ms, 500ms, 870ms}) {
                SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(offset.count()) + " " +
                             std::to_string(start.count()));
                ClockKeepingTnc tnc{.offset = offset};
                tnc.pcStart += start;
                const ClockMeasurement got = measure(tnc, c.speed);
                ASSERT_TRUE(got.found) << got.reason;
                // The bound is a promise: the true offset must lie within it. A bound above zero
                // is asked for below, as a measurement made of separate requests cannot be exact.
                EXPECT_LE(abs(got.found->offset - offset), got.found->bound);
                EXPECT_LE(got.found->bound, c.bound);
                EXPECT_GT(got.found->bound, 0ns);
                EXPECT_LE(got.requests, kMostRequests);
                EXPECT_LE(got.took, kLongestMeasurement);
            }
        }
    }
}

TEST(TncClockMeasurementTest, ATncThatAnswersAtOnceIsAskedEveryRequestSpacing) {
    ClockKeepingTnc tnc{.offset = -730ms, .replyDelay = 0ms};
    const ClockMeasurement got = measure(tnc, 38400);
    ASSERT_TRUE(got.found) << got.reason;
    EXPECT_LE(abs(got.found->offset + 730ms), got.found->bound);
    // With no delay to spread the requests, their spacing sets the precision: a tick between two
    // of them is known to half the gap.
    EXPECT_LE(got.found->bound, kRequestSpacing / 2 + 1ms);
}

TEST(TncClockMeasurementTest, AClockThatDriftsIsMeasuredAtItsOffsetThen) {
    ClockKeepingTnc tnc{.offset = 1500ms, .ppm = -500};
    const ClockMeasurement got = measure(tnc, 9600);
    ASSERT_TRUE(got.found) << got.reason;
    // At -500 ppm the clock loses 0.5 ms a second, so the extra 2 ms allow for 4 s of drift during
    // the measurement.
    EXPECT_LE(abs(got.found->offset - 1500ms), got.found->bound + 2ms);
}

TEST(TncClockMeasurementTest, WhatCannotBeMeasuredSaysWhy) {
    struct Case {
        const char* name;
        ClockKeepingTnc tnc;
        const char* reason;
    };
    const Case cases[] = {
        {"not set", {.set = false}, "the TNC's clock is not set (DAY | ?clock not set | cmd:)"},
        {"refused", {.answerLine = "EH?"}, "the TNC refused DAY: EH?: its firmware may not read"},
        {"no clock",
         {.answerLine = "DAYTIME"},
         "the TNC's answer to DAY is no clock: DAY | DAYTIME"},
        {"slow", {.replyDelay = 920ms}, "its answers take 0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the cases are const and measure needs a TNC it can change.
        ClockKeepingTnc tnc = c.tnc;
        const ClockMeasurement got = measure(tnc, 9600);
        EXPECT_FALSE(got.found);
        EXPECT_TRUE(got.reason.starts_with(c.reason)) << got.reason;
    }
}

TEST(TncClockMeasurementTest, ASilentOrFrozenClockEndsWithinItsLimits) {
    ScriptedTncLine silent(always({}));
    const ClockMeasurement none = measureTncClock(
        silent, [] { return ClockKeepingTnc{}.pcStart; }, limitsAt(9600));
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.reason, "no answer to DAY within 1 s");
    // One unanswered request is enough to give up; asking on would cost another second each time.
    EXPECT_EQ(none.requests, 1);

    // At 70 ms an answer, 2.5 s hold fewer than 36 requests, so the time limit ends this one
    // before the limit on requests does.
    ScriptedTncLine frozen(always({{70ms, "DAY\r\n12/25/2026 03:10:05\r\ncmd:"}}));
    const ClockMeasurement still = measureTncClock(
        frozen, [] { return ClockKeepingTnc{}.pcStart; }, limitsAt(9600));
    EXPECT_FALSE(still.found);
    EXPECT_TRUE(still.reason.starts_with("its seconds did not change within 2.5 s"))
        << still.reason;
    // The last request may start just inside the limit and still take its 70 ms.
    EXPECT_LE(frozen.elapsed(), kLongestMeasurement + 70ms);

    ScriptedTncLine quick(always({{1ms, "DAY\r\n12/25/2026 03:10:05\r\ncmd:"}}));
    const ClockMeasurement many = measureTncClock(
        quick, [] { return ClockKeepingTnc{}.pcStart; }, limitsAt(9600));
    // Here the answers are quick and the number of requests runs out first: 44 in 1.1 s, one about
    // every 25 ms.
    EXPECT_EQ(many.requests, kMostRequests);
    // At most one request every kRequestSpacing, and enough of them to span
    // more than a second, so that a tick between them cannot be missed.
    EXPECT_GT(many.took, 1s);
    EXPECT_EQ(many.reason, "its seconds did not change within 1.1 s and 44 requests");
}

TEST(TncClockMeasurementTest, AStopOrAFailingDeviceEndsIt) {
    ScriptedTncLine stopped(always({{5ms, "", true}}));
    const ClockMeasurement got = measureTncClock(
        stopped, [] { return ClockKeepingTnc{}.pcStart; }, limitsAt(9600));
    EXPECT_TRUE(got.stopped);
    EXPECT_FALSE(got.found);

    ScriptedTncLine failing(always({{5ms, "", false, "Input/output error"}}));
    const ClockMeasurement failed = measureTncClock(
        failing, [] { return ClockKeepingTnc{}.pcStart; }, limitsAt(9600));
    EXPECT_EQ(failed.reason, "the device failed: Input/output error");
}

TEST(TncClockMeasurementTest, TheOffsetIsShownWithItsBound) {
    // Seconds are the only unit, even for an offset of an hour, and the sign becomes a word.
    EXPECT_EQ(offsetText({-4213ms, 31ms}), "4.21 s behind (+/-0.03 s)");
    EXPECT_EQ(offsetText({20ms, 28ms}), "0.02 s ahead (+/-0.03 s)");
    EXPECT_EQ(offsetText({3600370ms, 190ms}), "3600.37 s ahead (+/-0.19 s)");
}

}  // namespace
}  // namespace morvik::send
