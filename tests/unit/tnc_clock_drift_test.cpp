/*
 * Feeds hand-made log entries and offsets to the drift calculations and compares rates, reasons
 * and texts. A drift runs from the error left after a set to the error found at a later
 * measurement, divided by the time between, so an entry's before closes one interval and its after
 * opens the next. driftSinceLastSet does this for one new measurement, driftHistory for a whole
 * log with a mean. The last test covers a TNC whose seconds do not restart when it is set. A
 * negative offset is a TNC behind the PC, a negative rate one that runs slow.
 */
#include "tnc/tnc_clock_drift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tnc/tnc_own_tick.h"

namespace morvik::send {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Sync = ClockLogEntry::Sync;

LogTime at(hours time) {
    return sys_days(year(2027) / 1 / 1) + time;
}

// An empty before or after means that nothing was measured, which is not the same as
// ClockOffset{}, a measurement that exists.
ClockLogEntry entry(hours time, std::optional<ClockOffset> before, bool set,
                    std::optional<ClockOffset> after, Sync sync = Sync::Synchronized) {
    return {at(time), 9600, sync, before, set, after, "/dev/ttyS0"};
}

TEST(TncClockDriftTest, TheDriftSinceTheLastSetAndWhyThereIsNone) {
    const std::vector<ClockLogEntry> log = {
        entry(0h, ClockOffset{-30s, 20ms}, true, ClockOffset{10ms, 20ms}),
        entry(12h, ClockOffset{-900ms, 20ms}, false, std::nullopt),
    };
    // The entry at 12 h set nothing, so the drift still counts from 0 h: -1810 ms less the 10 ms
    // left then is -1820 ms in 86400 s, or -21.06 ppm. The two bounds add up to 40 ms, or 0.46
    // ppm. An unknown state of the PC clock is accepted; only a clock known to be unsynchronized
    // rules a drift out.
    const DriftSinceSet since = driftSinceLastSet(log, at(24h), {-1810ms, 20ms}, Sync::Unknown);
    ASSERT_TRUE(since.drift) << since.why;
    EXPECT_EQ(since.setAt, at(0h));
    EXPECT_NEAR(since.drift->ppm, -1.82 / 86400 * 1e6, 0.01);
    EXPECT_NEAR(since.drift->boundPpm, 0.04 / 86400 * 1e6, 0.01);
    EXPECT_EQ(driftText(*since.drift), "drifted 1.82 s in 24.0 h: 21 ppm slow (+/-0.5 ppm)");
    EXPECT_EQ(rateText({0ms, 1h, 0.44, 0.06}), "0.4 ppm fast (+/-0.1 ppm)");

    struct Case {
        std::vector<ClockLogEntry> log;
        Sync now;
        const char* why;
    };
    // Together these name what a drift needs: a set in the log, an offset measured after it, a PC
    // clock not known to be unsynchronized at either end, and a set earlier than the new
    // measurement.
    const Case cases[] = {
        {{}, Sync::Synchronized, "no set in TNCCLOCK.LOG yet"},
        {{entry(0h, std::nullopt, false, std::nullopt)},
         Sync::Synchronized,
         "no set in TNCCLOCK.LOG yet"},
        {{entry(0h, std::nullopt, true, std::nullopt)},
         Sync::Synchronized,
         "the error left by the last set was not measured"},
        {{entry(0h, std::nullopt, true, ClockOffset{}, Sync::NotSynchronized)},
         Sync::Synchronized,
         "the PC clock was not synchronized"},
        {{entry(0h, std::nullopt, true, ClockOffset{})},
         Sync::NotSynchronized,
         "the PC clock was not synchronized"},
        {{entry(30h, std::nullopt, true, ClockOffset{})},
         Sync::Synchronized,
         "the last set is not before this measurement"},
    };
    for (const Case& c : cases) {
        const DriftSinceSet none = driftSinceLastSet(c.log, at(24h), {-1s, 20ms}, c.now);
        EXPECT_FALSE(none.drift);
        EXPECT_EQ(none.why, c.why);
    }
}

// A TNC that runs 21 ppm slow, set every day with a small error left; one
// day measured with the PC clock not synchronized, one set without a
// measurement after it.
TEST(TncClockDriftTest, TheHistoryGivesTheDriftBetweenSetsAndItsMean) {
    const double ppm = -21.3;
    // The offset this TNC reaches from start: in 24 h it loses 86400 s * 21.3e-6 = 1.84 s, so 15
    // ms becomes about -1825 ms.
    const auto drifted = [ppm](ClockOffset start, hours over) {
        return ClockOffset{
            start.offset +
                nanoseconds(std::llround(duration<double, std::nano>(over).count() * ppm * 1e-6)),
            20ms};
    };
    const ClockOffset left{15ms, 20ms};
    std::vector<ClockLogEntry> log;
    log.push_back(entry(0h, ClockOffset{-40s, 20ms}, true, left));
    log.push_back(entry(24h, drifted(left, 24h), true, left));
    log.push_back(entry(36h, drifted(left, 12h), false, std::nullopt));                // 2
    log.push_back(entry(48h, drifted(left, 24h), true, left, Sync::NotSynchronized));  // 3
    log.push_back(entry(72h, drifted(left, 24h), true, std::nullopt));                 // 4
    log.push_back(entry(96h, drifted(left, 24h), true, left));                         // 5
    log.push_back(entry(144h, drifted(left, 48h), true, left));                        // 6
    const DriftHistory history = driftHistory(log);
    ASSERT_EQ(history.ofEntry.size(), log.size());
    // Entry 0 has no set before it and 3 was measured against an unsynchronized PC clock. Entries
    // 4 and 5 fail through the set before them: 3 is no sound start, and 4 left no measured
    // offset.
    for (const std::size_t i : {0U, 3U, 4U, 5U}) {
        EXPECT_FALSE(history.ofEntry[i]) << i;
    }
    // Entry 2 has a drift although it set nothing; it is measured from the set of entry 1.
    for (const std::size_t i : {1U, 2U, 6U}) {
        ASSERT_TRUE(history.ofEntry[i]) << i;
        EXPECT_NEAR(history.ofEntry[i]->ppm, ppm, 0.01) << i;
    }
    // The mean takes the spans that end in a set: 24 h up to entry 1 and 48 h up to entry 6.
    EXPECT_EQ(history.intervals, 2);
    ASSERT_TRUE(history.mean);
    EXPECT_NEAR(history.mean->ppm, ppm, 0.01);
    // Each span brings 20 + 20 ms of bound, so 80 ms over 72 h, or 0.31 ppm. With entry 2 counted
    // as well it would be 120 ms over 84 h, or 0.40 ppm, outside the tolerance.
    EXPECT_NEAR(history.mean->boundPpm, 0.08 / (72 * 3600.0) * 1e6, 0.01);
}

TEST(TncClockDriftTest, ATncThatKeepsItsOwnTickIsToldAndPlannedFor) {
    struct Case {
        ClockOffset before;
        ClockOffset after;
        bool keeps;
    };
    // A TNC that keeps its own tick can move only by whole seconds: -4300 to 700 ms is 5 s, while
    // -4300 to 10 ms is 4.31 s. The move from -4000 to 0 ms is whole too, but it ends at no error
    // within its bound, just as a set that was taken would.
    const Case cases[] = {
        {{-4300ms, 20ms}, {700ms, 20ms}, true},    {{-4300ms, 20ms}, {-300ms, 20ms}, true},
        {{2800ms, 20ms}, {-200ms, 20ms}, true},    {{-4300ms, 20ms}, {10ms, 20ms}, false},
        {{-4300ms, 20ms}, {400ms, 20ms}, false},   {{-4000ms, 20ms}, {0ms, 20ms}, false},
        {{-4290ms, 190ms}, {140ms, 190ms}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keepsOwnTick(c.before, c.after), c.keeps)
            << c.before.offset.count() << " " << c.after.offset.count();
    }
    // The phase is the point in the PC's second at which the TNC's second changes. A TNC 4.3 s
    // behind turns over at .30 of the PC's second, and so does one 0.7 s ahead.
    EXPECT_EQ(tickPhase({-4300ms, 20ms}), 300ms);
    EXPECT_EQ(tickPhase({700ms, 20ms}), 300ms);
    EXPECT_EQ(ownTickText({-300ms, 20ms}),
              "the TNC keeps its own tick at .30 s: it reads 0.30 s behind");
    EXPECT_EQ(ownTickText({700ms, 20ms}),
              "the TNC keeps its own tick at .30 s: it reads 0.70 s ahead");
    // Just after the tick, with the stamp's second for a tick at .30 and the
    // next second's for one at .80.
    EXPECT_EQ(ownTickShift({-4300ms, 20ms}), 340ms);
    // The tick at .80 s and the same 40 ms make 840 ms; less a whole second that is -160 ms.
    EXPECT_EQ(ownTickShift({-4800ms, 20ms}), -160ms);
}

}  // namespace
}  // namespace morvik::send
