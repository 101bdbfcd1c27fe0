/*
 * Drives runSend against a simulated system and checks its exit status, its texts, and the bytes,
 * moments and device names the simulation recorded. A typical test sets fields of a
 * FakeSendSystem, above all its clock relative to kTarget, calls run(), and compares the Shown it
 * gets back. Together the tests fix the order of a run: the command file is judged, the PC clock's
 * synchronization reported, the device opened, the moment awaited, the line written and drained,
 * and the TNC's answer heard. Because the time is simulated, expected moments are compared exactly
 * and not within a tolerance.
 */
#include "send/send_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_stamp.h"
#include "send/send_timing.h"
#include "support/fake_send_system.h"
#include "support/recorded_report.h"
#include "support/scripted_tnc_line.h"
#include "support/transcripts.h"
#include "tnc/tnc_clock_drift.h"
#include "tnc/tnc_clock_log.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

// 14:05:38 local on 7 March 1996, the worked example's stamp: 13:05:38 UTC.
constexpr Instant kTarget = sys_days(std::chrono::year(1996) / 3 / 7) + 13h + 5min + 38s;
// What the fake system's synchronization state gives unless a test changes it; the expected output
// of an ordinary run therefore begins with this line.
constexpr const char* kSynchronized = "morvik-send: PC clock synchronized, estimated error 2 ms\n";

// The report's line on the fake TNC's answer to a DAY line.
std::string answered(const std::string& stamp) {
    return "morvik-send: the TNC answered: DAY " + stamp + " | cmd:\n";
}

// How a run ended and what it showed.
struct Shown {
    int exitStatus = kSent;
    std::string out;
    std::string err;
    // Separate from the exit status: a line that went late, or that the TNC refused, has still
    // gone, so sent is true while exitStatus is kFailed.
    bool sent = false;
    bool stopped = false;
};

// The system is taken by reference, so a test can look at what was recorded and run it again with
// its state kept. The report is a copy: a callback set in it is copied along, but the collected
// texts reach the caller through the returned Shown and not through its own report.
Shown run(FakeSendSystem& system, std::vector<std::string_view> arguments = {},
          test::RecordedReport report = {}) {
    const SendOutcome outcome = runSend(arguments, system.parts(), report);
    // The values are matched to the fields by position, so a change in the order of Shown's
    // members must be made here too; out and err have the same type and could be swapped without a
    // compiler error.
    return {outcome.exitStatus, report.outText, report.errText, outcome.sent, outcome.stopped};
}

// The line time follows from the settings. At 1200,E,7,1 a character takes ten bits: start, seven
// data, parity and stop. Five backspaces, "DAY ", twelve digits and the CR make 22 characters, and
// 22 x 10 / 1200 s is 183.3 ms. Handing the bytes over that long before 14:05:38 lets the CR end
// on the second.
TEST(SendRunTest, WaitsSoThatTheCarriageReturnArrivesAtTheStampsMoment) {
    FakeSendSystem system;
    system.clock = kTarget - 1500ms;
    const Shown outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kSent);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              std::string(kSynchronized) +
                  "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538, last byte handed "
                  "over 183.3 ms before 14:05:38 (the line takes 183.3 ms to its CR)\n" +
                  answered("960307140538"));
    EXPECT_EQ(system.opened, std::vector<std::string>{"/dev/ttyS1"});
    EXPECT_EQ(system.openedWith, (LineSettings{1200, Parity::Even, 7, 1}));
    // One sleep, and to an absolute moment: the time spent on opening the device and reporting
    // before it does not shift the sending.
    EXPECT_EQ(system.sleeps, std::vector<Instant>{kTarget - kLineTime1200E71});
    // The write has a deadline of its own, a small tolerance after the planned start. A device
    // that takes nothing by then has missed this moment, and the run must choose again.
    EXPECT_EQ(system.writeDeadlines,
              std::vector<Instant>{kTarget - kLineTime1200E71 + kOnTimeTolerance});
    EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");
    EXPECT_EQ(system.writtenAt, kTarget - kLineTime1200E71);
    EXPECT_EQ(system.drains, 1);
    EXPECT_TRUE(outcome.sent);
}

TEST(SendRunTest, EachLineOfTheReportComesAsSoonAsItIsKnown) {
    FakeSendSystem system;
    system.clock = kTarget - 1500ms;
    // What the run had done when each line came.
    struct Seen {
        std::string line;
        std::size_t waits;
        bool written;
        int drains;
    };
    std::vector<Seen> seen;
    test::RecordedReport report;
    // Called while the run is still going on, once for each piece of text reported. It captures
    // the system by reference, so it notes the state at that instant and not the final one.
    report.seen = [&](std::string_view text) {
        seen.push_back(
            {std::string(text), system.sleeps.size(), !system.written.empty(), system.drains});
    };
    const Shown outcome = run(system, {"--verify"}, report);
    EXPECT_EQ(outcome.exitStatus, kSent) << outcome.err;
    // The five entries are indexed below, so a different count must end the test here; the output
    // is printed to show which line is missing or extra.
    ASSERT_EQ(seen.size(), 5U) << outcome.out;
    EXPECT_EQ(seen[0].line, kSynchronized);
    EXPECT_EQ(seen[0].waits, 0U);
    EXPECT_FALSE(seen[0].written);
    // The clock measured before the set (this TNC's seconds never tick).
    EXPECT_TRUE(seen[1].line.starts_with("morvik-send: before the set: ")) << seen[1].line;
    EXPECT_EQ(seen[1].waits, 0U);
    EXPECT_FALSE(seen[1].written);
    EXPECT_TRUE(seen[2].line.find(": sent DAY 960307140538") != std::string::npos);
    // The "sent" line waits for the drain, so that it is not shown before the device has been
    // given the chance to send the bytes out.
    EXPECT_EQ(seen[2].drains, 1);
    EXPECT_EQ(seen[3].line, answered("960307140538"));
    EXPECT_TRUE(seen[4].line.find("; in whole seconds: TNC clock ") != std::string::npos)
        << seen[4].line;
}

// A second can still be met if the line time and the margin fit before it. At 796 ms past the
// moment, 204 ms remain to 14:05:39, which is enough; at 797 ms, 203 ms remain, which is not, and
// the stamp becomes 14:05:40. At 100 ms before the moment the file's own second is out of reach
// although it has not passed, hence the other wording.
TEST(SendRunTest, AMomentThatCannotBeMetGetsTheNextWholeSecondThatCan) {
    struct Case {
        std::chrono::milliseconds late;
        const char* stamp;
        const char* why;
    };
    // Within the line time before the moment the CR cannot arrive on time
    // any more; the fresh moment leaves the line time and a margin.
    const Case cases[] = {
        {-100ms, "960307140539",
         "the file's moment 14:05:38 is too near: the line takes 183.3 ms to its CR; sent DAY "
         "960307140539 for 14:05:39"},
        {0ms, "960307140539",
         "the file's moment 14:05:38 has passed; sent DAY 960307140539 for 14:05:39"},
        {796ms, "960307140539",
         "the file's moment 14:05:38 has passed; sent DAY 960307140539 for 14:05:39"},
        {797ms, "960307140540",
         "the file's moment 14:05:38 has passed; sent DAY 960307140540 for 14:05:40"},
        {5000ms, "960307140544",
         "the file's moment 14:05:38 has passed; sent DAY 960307140544 for 14:05:44"},
        {60000ms, "960307140639",
         "the file's moment 14:05:38 has passed; sent DAY 960307140639 for 14:06:39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        FakeSendSystem system;
        system.clock = kTarget + c.late;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kSent) << outcome.err;
        // The stamp has a two-digit year, so the year 1996 is passed along to place it. Going
        // through the system's own zone gives the expected instant without a second table of
        // moments.
        const LocalSeconds fresh = clockStampTime(c.stamp, 1996);
        const Instant at = system.instantOf(fresh);
        EXPECT_EQ(outcome.out, std::string(kSynchronized) + "morvik-send: " + c.why +
                                   "\nmorvik-send: /dev/ttyS1 1200,E,7,1: sent DAY " + c.stamp +
                                   ", last byte handed over 183.3 ms before " +
                                   timeOfDayText(fresh) + " (the line takes 183.3 ms to its CR)\n" +
                                   answered(c.stamp));
        EXPECT_EQ(system.sleeps, std::vector<Instant>{at - kLineTime1200E71});
        EXPECT_EQ(system.written, "\b\b\b\b\bDAY " + std::string(c.stamp) + "\r\n");
    }
}

// The limits are a minute late and eleven seconds ahead: the second morvik adds and ten more. One
// millisecond beyond either is refused. Ages are rounded down to a whole unit, so 119999 ms is
// still "more than 1 minute" and 190 s is "3 minutes".
TEST(SendRunTest, PassedOrFutureStampsAreRefusedAndNothingOpened) {
    struct Case {
        std::chrono::milliseconds fromTarget;
        const char* message;
    };
    const Case cases[] = {
        {60001ms,
         "morvik-send: MORVIK.BAT's moment 14:05:38 passed more than 1 minute ago: run morvik "
         "again; nothing sent\n"},
        {119999ms,
         "morvik-send: MORVIK.BAT's moment 14:05:38 passed more than 1 minute ago: run morvik "
         "again; nothing sent\n"},
        {190s,
         "morvik-send: MORVIK.BAT's moment 14:05:38 passed 3 minutes ago: run morvik again; "
         "nothing sent\n"},
        {std::chrono::hours(24 * 400),
         "morvik-send: MORVIK.BAT's moment 14:05:38 passed 400 days ago: run morvik again; "
         "nothing sent\n"},
        {-11001ms,
         "morvik-send: MORVIK.BAT's stamp 14:05:38 lies 11 seconds ahead of this computer's "
         "clock, more than 10 seconds beyond the second morvik adds: check the clock and the "
         "time zone (TZ); nothing sent\n"},
        {-1h,
         "morvik-send: MORVIK.BAT's stamp 14:05:38 lies 1 hour ahead of this computer's clock, "
         "more than 10 seconds beyond the second morvik adds: check the clock and the time zone "
         "(TZ); nothing sent\n"},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.clock = kTarget + c.fromTarget;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kRefused) << c.message;
        EXPECT_EQ(outcome.err, c.message);
        // Not even the synchronization line is shown: the stamp is judged against the clock before
        // that report and before the device is touched.
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(system.opened.empty()) << c.message;
    }
    // At the edges: a minute late, and the lead and the tolerance ahead.
    for (const std::chrono::milliseconds fromTarget : {60000ms, -11000ms}) {
        FakeSendSystem system;
        system.clock = kTarget + fromTarget;
        EXPECT_EQ(run(system).exitStatus, kSent) << fromTarget.count();
    }
}

// Without --exact a missed moment is replaced by a later one; with it the run ends as refused.
// This is decided twice, once before the device is opened and once more after the wait, and the
// two late systems take one path each.
TEST(SendRunTest, ExactSendsTheFilesOwnLineOrNothing) {
    FakeSendSystem onTime;
    onTime.clock = kTarget - 1s;
    EXPECT_EQ(run(onTime, {"--exact"}).exitStatus, kSent);
    EXPECT_EQ(onTime.written, "\b\b\b\b\bDAY 960307140538\r\n");

    FakeSendSystem late;
    late.clock = kTarget + 5s;
    const Shown refused = run(late, {"--exact"});
    EXPECT_EQ(refused.exitStatus, kRefused);
    EXPECT_EQ(refused.err,
              "morvik-send: MORVIK.BAT's moment 14:05:38 cannot be met (the line takes 183.3 ms "
              "to its CR); with --exact nothing is sent: run morvik again\n");
    EXPECT_TRUE(late.opened.empty());

    // Missed after the wait: the device was opened, nothing is sent.
    FakeSendSystem held;
    held.clock = kTarget - 1s;
    // The run wakes almost three seconds after the stamp, where a run without --exact would have
    // written a fresh stamp.
    held.oversleep = 3s;
    EXPECT_EQ(run(held, {"--exact"}).exitStatus, kRefused);
    EXPECT_EQ(held.opened.size(), 1U);
    EXPECT_EQ(held.written, "");
}

// The stamp carries no zone, so the file's modification time decides. Morvik adds one second, so a
// file is expected about a second before its stamp. Read in UTC, the stamp lies an hour after its
// local reading; if the file's time fits the UTC reading, UTC is taken. A deviation of 2900 ms
// still fits, one of 3100 ms does not, and then the local zone holds.
TEST(SendRunTest, TheFilesTimeSaysWhetherMorvikRanInUtc) {
    // The stamp as UTC: where morvik ran in UTC, the moment is an hour later
    // than in the local zone (UTC+01:00).
    const Instant stampAsUtc = kTarget + 1h;
    struct Case {
        Instant modified;
        Instant target;
        const char* note;
    };
    const Case cases[] = {
        {stampAsUtc - 1s - 400ms, stampAsUtc, "morvik-send: stamp in UTC, as morvik ran\n"},
        {stampAsUtc - 1s + 2900ms, stampAsUtc, "morvik-send: stamp in UTC, as morvik ran\n"},
        // Other gaps are no zone: the file refreshed or copied hours after
        // morvik ran, read in the local zone.
        {stampAsUtc - 2h - 1s + 2900ms, kTarget, ""},
        {stampAsUtc - 5h - 45min - 1s, kTarget, ""},
        {stampAsUtc + 9h + 30min - 1s, kTarget, ""},
        {stampAsUtc - 15min - 1s, kTarget, ""},
        // The local zone's own: nothing to say.
        {kTarget - 1s - 300ms, kTarget, ""},
        // A copy that took a time of its own; the local zone.
        {stampAsUtc - 1s - 3100ms, kTarget, ""},
        {stampAsUtc - 7min, kTarget, ""},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.file->modified = c.modified;
        // Two seconds before the moment expected for this case. Had the run chosen the other
        // reading, the stamp would be an hour off and the sleep below would not match.
        system.clock = c.target - 2s;
        const Shown outcome = run(system);
        SCOPED_TRACE(outcome.out + outcome.err);
        EXPECT_EQ(outcome.exitStatus, kSent);
        EXPECT_EQ(system.sleeps, std::vector<Instant>{c.target - kLineTime1200E71});
        EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");
        // Cutting at the device name leaves the text before it: the synchronization line, the zone
        // note if there is one, and the start of the "sent" line. An unexpected note would show up
        // here.
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find("/dev/ttyS1")),
                  std::string(kSynchronized) + c.note + "morvik-send: ");
    }
    // A late file in UTC gets its fresh stamp in UTC.
    FakeSendSystem late;
    late.file->modified = stampAsUtc - 1s;
    // Three seconds late, the next whole second is 14:05:42, a full second away. The stamp stays
    // in UTC and the report says so, since the same digits read locally would mean another hour.
    late.clock = stampAsUtc + 3s;
    const Shown lateShown = run(late);
    EXPECT_EQ(lateShown.exitStatus, kSent);
    EXPECT_EQ(late.written, "\b\b\b\b\bDAY 960307140542\r\n");
    EXPECT_NE(lateShown.out.find("sent DAY 960307140542 for 14:05:42 UTC\n"), std::string::npos)
        << lateShown.out;
    EXPECT_EQ(late.sleeps, std::vector<Instant>{stampAsUtc + 4s - kLineTime1200E71});
}

// The bytes written are the same for both readings, so the moment slept to is what tells them
// apart. A file written one second before either occurrence selects that occurrence.
TEST(SendRunTest, TheFilesTimeTellsWhichOfTheRepeatedHourIsMeant) {
    // Summer time ends half an hour before kTarget: the stamp's local time
    // 14:05:38 comes first at UTC+02:00, an hour before kTarget, and again
    // at UTC+01:00.
    struct Case {
        std::optional<Instant> modified;
        Instant target;
    };
    const Case cases[] = {
        {kTarget - 1h - 1s, kTarget - 1h},
        {kTarget - 1s, kTarget},
        // Without the file's time, the first.
        {std::nullopt, kTarget - 1h},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.summerEnds = kTarget - 30min;
        system.file->modified = c.modified;
        system.clock = c.target - 2s;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kSent) << outcome.err;
        EXPECT_EQ(system.sleeps, std::vector<Instant>{c.target - kLineTime1200E71});
        EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");
    }
}

// The settings file must not be newer than the command file made from it: one millisecond newer is
// refused, while an equal time passes, as both may be written within one tick of a coarse file
// clock. A settings time more than a minute ahead of the PC's clock says nothing about the order,
// so it gives a note and the run goes on.
TEST(SendRunTest, FilesThatAreNoRegularFileOrOlderThanTheSettingsAreRefused) {
    FakeSendSystem fifo;
    fifo.file->notRegular = "a FIFO";
    const Shown notRegular = run(fifo);
    EXPECT_EQ(notRegular.exitStatus, kRefused);
    EXPECT_EQ(notRegular.err,
              "morvik-send: MORVIK.BAT is a FIFO, not a regular file: remove it and run morvik "
              "again; nothing sent\n");

    struct Case {
        std::chrono::milliseconds settingsAfterFile;
        int status;
    };
    for (const Case& c : {Case{1ms, kRefused}, Case{0ms, kSent}, Case{-5s, kSent}}) {
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.file->modified = kTarget - 1s;
        system.file->settingsModified = kTarget - 1s + c.settingsAfterFile;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, c.status) << c.settingsAfterFile.count();
        if (c.status == kRefused) {
            EXPECT_EQ(outcome.err,
                      "morvik-send: MORVIK.BAT is older than the TNC.INI beside it, so its "
                      "settings may be out of date: run morvik again; nothing sent\n");
            EXPECT_TRUE(system.opened.empty());
        }
    }
    EXPECT_TRUE(fifo.opened.empty());

    // A TNC.INI more than a minute ahead of the PC's clock (a wrong clock,
    // a restore) is not held against MORVIK.BAT, but noted.
    for (const std::chrono::seconds ahead : {61s, 3600s}) {
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.file->modified = kTarget - 1s;
        system.file->settingsModified = kTarget - 1s + ahead;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kSent) << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with(
            "morvik-send: TNC.INI's time is in the future: check the PC clock\n"))
            << outcome.out;
    }
}

// The moment chosen before the wait may be gone when the run wakes. The first sleep ends 183.3 ms
// before 14:05:38, and 15 s of oversleep make it 14:05:52.817. The second 14:05:53 then has only
// 183.3 ms left, without the margin, so the line is made anew for 14:05:54 and a second sleep
// follows.
TEST(SendRunTest, TheDecisionIsTakenAgainRightBeforeTheBytesGo) {
    // Held up during the wait (stopped, or a slow wake-up): the next second
    // that can still be met.
    FakeSendSystem held;
    held.clock = kTarget - 1s;
    held.oversleep = 15s;
    const Shown outcome = run(held);
    EXPECT_EQ(outcome.exitStatus, kSent) << outcome.err;
    EXPECT_EQ(held.sleeps,
              (std::vector<Instant>{kTarget - kLineTime1200E71, kTarget + 16s - kLineTime1200E71}));
    EXPECT_EQ(held.written, "\b\b\b\b\bDAY 960307140554\r\n");
    EXPECT_NE(outcome.out.find("morvik-send: the file's moment 14:05:38 has passed; sent DAY "
                               "960307140554 for 14:05:54\n"),
              std::string::npos)
        << outcome.out;

    // Held up beyond the oldest moment: refused like a file that old.
    FakeSendSystem long_;
    long_.clock = kTarget - 1s;
    // The age limit is applied again after the wait, so a run held up for two minutes ends like
    // one started two minutes late, although the device is already open.
    long_.oversleep = 2min;
    const Shown refused = run(long_);
    EXPECT_EQ(refused.exitStatus, kRefused);
    EXPECT_EQ(refused.err,
              "morvik-send: MORVIK.BAT's moment 14:05:38 passed more than 1 minute ago: run "
              "morvik again; nothing sent\n");
    EXPECT_EQ(long_.written, "");

    // A device that takes nothing by the moment gets the line at the next
    // one; one that takes nothing for the write bound has failed.
    FakeSendSystem once;
    once.clock = kTarget - 1s;
    // The single refusal uses up 14:05:38, and the stamp moves on by a second. Sending the old
    // digits at the later moment would set the TNC's clock a second slow.
    once.refusals = 1;
    EXPECT_EQ(run(once).exitStatus, kSent);
    EXPECT_EQ(once.written, "\b\b\b\b\bDAY 960307140539\r\n");
    FakeSendSystem never;
    never.clock = kTarget - 1s;
    never.refusals = 1000;
    const Shown stuck = run(never);
    EXPECT_EQ(stuck.exitStatus, kFailed);
    EXPECT_EQ(stuck.err,
              "morvik-send: /dev/ttyS1: the device took no byte within 2.000 s: check the "
              "adapter, the cable and that no flow control holds the line; nothing sent\n");
    EXPECT_EQ(never.written, "");
    // A thousand refusals are at hand, so a small number of deadlines shows that the tries are
    // spaced by the moments chosen and not repeated as fast as the device refuses.
    EXPECT_LE(never.writeDeadlines.size(), 4U);
}

// The line cannot be taken back once the device has it, so lateness is reported after the fact:
// the status is kFailed while sent stays true, and the message gives the TNC's expected error.
TEST(SendRunTest, ALineHandedOverLateIsAFailure) {
    FakeSendSystem slow;
    slow.clock = kTarget - 1s;
    slow.writeTakes = 50ms;
    const Shown outcome = run(slow);
    EXPECT_EQ(outcome.exitStatus, kFailed);
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.err,
              "morvik-send: the device took the line 50.0 ms late: the TNC's clock is behind by "
              "that much; run morvik and morvik-send again\n");

    // Held up right after the device took the bytes: they went on time.
    FakeSendSystem preempted;
    preempted.clock = kTarget - 1s;
    // Here the delay falls between the device taking the bytes and the run going on. The handover
    // is judged by the moment the bytes were taken, so this delay does not count.
    preempted.heldAfterWrite = 50ms;
    const Shown onTime = run(preempted);
    EXPECT_EQ(onTime.exitStatus, kSent) << onTime.err;
    EXPECT_NE(onTime.out.find("last byte handed over 183.3 ms before 14:05:38"), std::string::npos)
        << onTime.out;
}

// The limit here is 183.3 + 16.7 + 20 = 220 ms, so a drain of 215 ms passes. One of 1500 ms fails,
// and its lateness is counted from the expected end of the line, without the 20 ms of tolerance:
// 1500 - 200 = 1300 ms, shown as 1.300 s.
TEST(SendRunTest, ALineTheDeviceSendsLateIsAFailure) {
    // The line time at 1200,E,7,1 is 183.3 ms to the CR; the drain may end
    // two characters (16.7 ms) after the moment and 20 ms more.
    struct Case {
        std::chrono::milliseconds drainTakes;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {215ms, kSent, ""},
        {1500ms, kFailed,
         "morvik-send: the line went 1.300 s late: the device sent it that long after it took "
         "it, so the TNC's clock may be behind by that much; use an adapter that sends at "
         "once, or check the TNC's clock with --verify\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drainTakes.count());
        FakeSendSystem held;
        held.clock = kTarget - 1s;
        held.drainTakes = c.drainTakes;
        const Shown outcome = run(held);
        EXPECT_EQ(outcome.exitStatus, c.status);
        EXPECT_TRUE(outcome.sent);
        EXPECT_EQ(outcome.err, c.err);
        // The handover itself was on time in both cases, so the "sent" line stands on standard
        // output even when the drain afterwards makes the run a failure.
        EXPECT_NE(outcome.out.find("last byte handed over 183.3 ms before 14:05:38"),
                  std::string::npos)
            << outcome.out;
    }
}

// Urgency has to cover the two steps where a delay moves the moment, and must be given up before
// the drain, which merely waits for the device.
TEST(SendRunTest, TheWaitAndTheWriteAreUrgentAndNothingElse) {
    FakeSendSystem system;
    system.clock = kTarget - 1500ms;
    EXPECT_EQ(run(system, {"--verify"}).exitStatus, kSent);
    EXPECT_TRUE(system.urgentInWait);
    EXPECT_TRUE(system.urgentInWrite);
    EXPECT_FALSE(system.urgentInDrain);
    EXPECT_FALSE(system.urgent);

    FakeSendSystem stopped;
    stopped.clock = kTarget - 1500ms;
    // The stop leaves the wait by another way than the write, and urgency must be given back there
    // too.
    stopped.stopped = true;
    EXPECT_EQ(run(stopped).exitStatus, kFailed);
    EXPECT_TRUE(stopped.urgentInWait);
    EXPECT_FALSE(stopped.urgent);
}

TEST(SendRunTest, TheProgramsOwnTerminalIsRefusedInDryRunsToo) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "--dry-run" : "a run");
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.ownTerminalPath = "/dev/pts/3";
        std::vector<std::string_view> arguments{"/dev/pts/3"};
        if (dryRun) {
            // The option goes in front of the device name already in the list, giving the order
            // the usage text shows.
            arguments.insert(arguments.begin(), "--dry-run");
        }
        const Shown outcome = run(system, arguments);
        EXPECT_EQ(outcome.exitStatus, kRefused);
        EXPECT_EQ(outcome.err,
                  "morvik-send: /dev/pts/3 is morvik-send's controlling terminal, not a line to "
                  "a TNC: name the TNC's serial device; nothing sent\n");
        // The refusal comes before the device is checked or opened, so a dry run and a real one
        // end at the same point with the same words.
        EXPECT_TRUE(system.checked.empty());
        EXPECT_TRUE(system.opened.empty());
        EXPECT_FALSE(outcome.sent);
    }
}

// The report cuts the estimate to whole milliseconds: 2400 us gives 2 ms, and 300 us "under 1 ms"
// in place of a zero. Without synchronization the estimate is left out, even where there is one,
// as with the 16 s here.
TEST(SendRunTest, ThePcClocksSynchronizationIsReportedAndMayBeRequired) {
    struct Case {
        ClockSync sync;
        const char* line;
    };
    const Case cases[] = {
        {{ClockSync::State::Synchronized, 2400us, {}},
         "morvik-send: PC clock synchronized, estimated error 2 ms\n"},
        {{ClockSync::State::Synchronized, 300us, {}},
         "morvik-send: PC clock synchronized, estimated error under 1 ms\n"},
        {{ClockSync::State::Synchronized, std::nullopt, {}},
         "morvik-send: PC clock synchronized\n"},
        {{ClockSync::State::NotSynchronized, 16s, {}},
         "morvik-send: PC clock not synchronized: the TNC gets its error\n"},
        {{ClockSync::State::Unknown, std::nullopt, "the kernel does not tell"},
         "morvik-send: PC clock's synchronization unknown: the kernel does not tell\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.sync = c.sync;
        const Shown outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kSent);
        EXPECT_TRUE(outcome.out.starts_with(c.line)) << outcome.out;

        FakeSendSystem required;
        required.clock = kTarget - 1s;
        required.sync = c.sync;
        const Shown strict = run(required, {"--require-sync"});
        const bool synchronized = c.sync.state == ClockSync::State::Synchronized;
        EXPECT_EQ(strict.exitStatus, synchronized ? kSent : kFailed);
        EXPECT_EQ(required.opened.size(), synchronized ? 1U : 0U);
        // With --require-sync a synchronized clock changes nothing in the output. Otherwise the
        // synchronization line is still shown, and the run ends right after it, before the device
        // is opened.
        EXPECT_EQ(strict.out, synchronized ? outcome.out : c.line);
        EXPECT_EQ(strict.err,
                  synchronized ? ""
                               : "morvik-send: --require-sync: " +
                                     std::string(c.sync.state == ClockSync::State::Unknown
                                                     ? "the PC clock's synchronization is unknown"
                                                     : "the PC clock is not synchronized") +
                                     ": start its time service (chrony, ntpd, "
                                     "systemd-timesyncd) and let it synchronize; "
                                     "nothing sent\n");
    }
}

// Being synchronized is not enough: the estimated error may be 100 ms at most, and exactly 100 ms
// still passes. The largest 64-bit count of nanoseconds is about 292 years; beyond 1000 s the text
// gives no figure, which keeps the message readable.
TEST(SendRunTest, RequireSyncMeansSynchronizedWell) {
    const std::string remedy =
        ": start its time service (chrony, ntpd, systemd-timesyncd) and let it synchronize; "
        "nothing sent\n";
    struct Case {
        ClockSync sync;
        const char* line;  // the report's first line
        std::string err;   // with --require-sync
    };
    const Case cases[] = {
        {{ClockSync::State::Synchronized, 100ms, {}},
         "morvik-send: PC clock synchronized, estimated error 100 ms\n",
         ""},
        {{ClockSync::State::Synchronized, 16s, {}},
         "morvik-send: PC clock synchronized, estimated error 16.000 s\n",
         "morvik-send: --require-sync: the PC clock's estimated error, 16.000 s, is more than "
         "100 ms" +
             remedy},
        // The kernel's largest estimate, 2^63 ns.
        {{ClockSync::State::Synchronized,
          std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max())),
          {}},
         "morvik-send: PC clock synchronized, estimated error more than 1000 s\n",
         "morvik-send: --require-sync: the PC clock's estimated error, more than 1000 s, is "
         "more than 100 ms" +
             remedy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.sync = c.sync;
        const Shown outcome = run(system, {"--require-sync"});
        EXPECT_TRUE(outcome.out.starts_with(c.line)) << outcome.out;
        EXPECT_EQ(outcome.err, c.err);
        // The expected message doubles as the expected result: an empty one means the line is sent
        // and the device opened once, any other means failure with the device untouched.
        EXPECT_EQ(outcome.exitStatus, c.err.empty() ? kSent : kFailed);
        EXPECT_EQ(system.opened.size(), c.err.empty() ? 1U : 0U);
    }
    // Where the kernel refuses the query (a sandbox, ProtectClock=).
    FakeSendSystem refused;
    refused.clock = kTarget - 1s;
    refused.sync = {ClockSync::State::Unknown, std::nullopt,
                    "the kernel does not tell (Operation not permitted)"};
    // Where this wording is set it takes the place of the usual advice, since starting a time
    // service would not help if the query itself is refused. The message then gives the kernel's
    // reason in place of the general phrase.
    refused.remedyWords.unknown =
        "--require-sync cannot be met here; leave it out, or under systemd allow the clock query "
        "(no ProtectClock=)";
    EXPECT_EQ(run(refused, {"--require-sync"}).err,
              "morvik-send: --require-sync: the kernel does not tell (Operation not permitted): "
              "--require-sync cannot be met here; leave it out, or under systemd allow the clock "
              "query (no ProtectClock=); nothing sent\n");
}

// The advice comes from the system and not from runSend, so a platform can name its own tools. The
// first text ends the synchronization refusals, the second those about a stamp too far ahead; with
// no separate words for an unknown state, the first serves for that as well.
TEST(SendRunTest, TheClocksRefusalsEndInThePlatformsRemedy) {
    FakeSendSystem system;
    system.remedyWords = {"start the Windows Time service", "check the time zone in Settings"};
    system.clock = kTarget - 1h;
    EXPECT_TRUE(run(system).err.ends_with(": check the time zone in Settings; nothing sent\n"));
    system.clock = kTarget - 1s;
    system.sync = {ClockSync::State::Unknown, std::nullopt, "Windows does not tell"};
    const Shown required = run(system, {"--require-sync"});
    EXPECT_EQ(required.err,
              "morvik-send: --require-sync: the PC clock's synchronization is unknown: start the "
              "Windows Time service; nothing sent\n");
    EXPECT_TRUE(system.opened.empty());
}

// By default the TNC's answer is informative: silence leaves the status at kSent, and only a
// refusal such as "EH?" fails the run. --verify makes the clock read back decisive, and --probe
// looks for the right speed after silence, so the same silence can give another status.
TEST(SendRunTest, TheTncsAnswerIsHeardAndAsAskedItsClockReadBackAndItsSpeedFound) {
    const auto says = [](std::string text) {
        // The text is captured by value, because the returned function is stored in the table and
        // called long after this parameter is gone.
        return [text](std::string_view /*sent*/, int /*speed*/) {
            return std::vector<test::TncChunk>{{20ms, text}};
        };
    };
    const auto silent = [](std::string_view /*sent*/, int /*speed*/) {
        return std::vector<test::TncChunk>{};
    };
    // A TNC at 9600 baud: at any other speed its bytes are noise to it.
    const auto at9600 = [](std::string_view sent, int speed) {
        return speed == 9600 && sent == "\r" ? std::vector<test::TncChunk>{{20ms, "\r\ncmd:"}}
                                             : std::vector<test::TncChunk>{};
    };
    struct Case {
        const char* name;
        std::function<std::vector<test::TncChunk>(std::string_view, int)> answer;
        std::optional<std::string> tncClock;
        std::vector<std::string_view> options;
        int status;
        const char* outLine;  // the report's last line on standard output
        const char* errLine;  // on standard error, "" for none
    };
    // A null answer leaves the fake TNC's own echo and prompt in place. For its clock, no value
    // means the fake's usual one, a text is read back as it stands, and "" gives no answer to the
    // query. The probe's bound is 2 x 5835 ms = 11.67 s, shown rounded up as 12 s.
    const Case cases[] = {
        {"echo and prompt",
         nullptr,
         std::nullopt,
         {},
         kSent,
         "morvik-send: the TNC answered: DAY 960307140538 | cmd:\n",
         ""},
        {"refused",
         says("EH?\r\ncmd:"),
         std::nullopt,
         {},
         kFailed,
         "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538, last byte handed over 183.3 "
         "ms before 14:05:38 (the line takes 183.3 ms to its CR)\n",
         "morvik-send: the TNC refused the command: EH?\n"},
        {"silent",
         silent,
         std::nullopt,
         {},
         kSent,
         "morvik-send: no answer from the TNC within 1 s: it may be off, at another speed, have "
         "its echo off, or be in KISS or host mode\n",
         ""},
        {"verified", nullptr, std::nullopt, {"--verify"}, kSent, ": set\n", ""},
        {"behind",
         nullptr,
         "03/07/1996 14:05:20",
         {"--verify"},
         kFailed,
         "morvik-send: the TNC answered: DAY 960307140538 | cmd:\n",
         "behind"},
        {"silent, verified",
         silent,
         "",
         {"--verify"},
         kFailed,
         "morvik-send: no answer from the TNC within 1 s: it may be off, at another speed, have "
         "its echo off, or be in KISS or host mode\n",
         "morvik-send: no answer to DAY within 1 s"},
        {"probed",
         at9600,
         std::nullopt,
         {"--probe"},
         kFailed,
         // Before it, as soon as the probe starts: every try at its longest,
         // 2 x (2434 + 834 + 567 + 4 x 500) ms with 10-bit characters.
         "morvik-send: probing speeds: up to 12 s\n",
         "morvik-send: the TNC answers at 9600 baud; TNC.INI says 1200: correct its line 2\n"},
        {"prompt, no probe needed",
         nullptr,
         std::nullopt,
         {"--probe"},
         kSent,
         "morvik-send: the TNC answered: DAY 960307140538 | cmd:\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        // Assigning an empty function would remove the fake's own answer, so the default is
        // replaced only where the case brings one.
        if (c.answer) {
            system.answer = c.answer;
        }
        system.tncClock = c.tncClock;
        const Shown outcome = run(system, c.options);
        EXPECT_EQ(outcome.exitStatus, c.status) << outcome.out << outcome.err;
        EXPECT_TRUE(outcome.sent);
        EXPECT_TRUE(outcome.out.ends_with(c.outLine)) << outcome.out;
        // Searching for an empty text succeeds in any string, so this line proves nothing for the
        // cases without an error; the comparison of emptiness that follows covers them.
        EXPECT_NE(outcome.err.find(c.errLine), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.empty(), std::string(c.errLine).empty()) << outcome.err;
        // Only the file's DAY line goes as a clock set, at the file's speed.
        for (const auto& [sent, speed] : system.tnc.sent()) {
            if (sent.find("DAY ") != std::string::npos) {
                EXPECT_EQ(speed, 1200) << sent;
            }
        }
        // A probe changes the line's speed, and even when the TNC answered at 9600 the line must
        // be left at the speed of the file.
        EXPECT_EQ(system.tnc.speed(), 1200);
    }

    FakeSendSystem stopped;
    stopped.clock = kTarget - 1s;
    stopped.answer = [](std::string_view /*sent*/, int /*speed*/) {
        // This chunk brings no text; its last member marks the stop. It comes after the line was
        // sent, so stopped and sent are both true, unlike a stop during the wait.
        return std::vector<test::TncChunk>{{100ms, {}, true}};
    };
    const Shown outcome = run(stopped);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.err, "morvik-send: stopped while listening to the TNC; the line was sent\n");
}

// An argument wins over the variable, and the variable over the default. The variable looked at is
// the one for the port in the file, so MORVIK_COM1 has no effect on COM2, and one that is empty,
// or holds just blanks and quotes, counts as not set. After "--" a name may begin with a dash.
TEST(SendRunTest, DeviceFromTheArgumentThenTheVariableThenTheSerialPortsName) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::map<std::string, std::string> variables;
        const char* device;
    };
    const Case cases[] = {
        {{}, {}, "/dev/ttyS1"},
        {{}, {{"MORVIK_COM2", "/dev/ttyUSB0"}}, "/dev/ttyUSB0"},
        {{}, {{"MORVIK_COM2", ""}}, "/dev/ttyS1"},
        {{}, {{"MORVIK_COM1", "/dev/ttyUSB0"}}, "/dev/ttyS1"},
        {{"/dev/ttyACM0"}, {{"MORVIK_COM2", "/dev/ttyUSB0"}}, "/dev/ttyACM0"},
        {{"--exact", "--", "-odd"}, {}, "-odd"},
        // Blanks and quotes around a name, as cmd's "set MORVIK_COM2=COM5 &&"
        // leaves them, are no part of it.
        {{}, {{"MORVIK_COM2", "/dev/ttyUSB0 "}}, "/dev/ttyUSB0"},
        {{}, {{"MORVIK_COM2", "\"/dev/ttyUSB0\""}}, "/dev/ttyUSB0"},
        {{}, {{"MORVIK_COM2", " \" \" "}}, "/dev/ttyS1"},
        {{" \"/dev/ttyACM0\"\t"}, {}, "/dev/ttyACM0"},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.variables = c.variables;
        const Shown outcome = run(system, c.arguments);
        EXPECT_EQ(outcome.exitStatus, kSent) << c.device << outcome.err;
        EXPECT_EQ(system.opened, std::vector<std::string>{c.device});
    }
    FakeSendSystem com9;
    com9.file->bytes =
        ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM9: 9600,N,8,1 > NUL\r\n"
        "ECHO \b\b\b\b\bDAY 960307140538 > COM9:\r\n";
    com9.clock = kTarget - 1s;
    run(com9);
    // The default name counts from zero while COM ports count from one, so COM9 is ttyS8.
    EXPECT_EQ(com9.opened, std::vector<std::string>{"/dev/ttyS8"});
}

// One system serves three runs, so its lists add up. The device is checked in the first two; the
// third, an hour late, is refused before the check, which leaves two names. Nothing is opened,
// slept for or written in the three together.
TEST(SendRunTest, DryRunSaysWhatAndWhenChecksTheDeviceAndOpensNothing) {
    FakeSendSystem system;
    system.clock = kTarget - 2s;
    const Shown onTime = run(system, {"--dry-run", "/dev/ttyUSB0"});
    EXPECT_EQ(onTime.exitStatus, kSent);
    EXPECT_FALSE(onTime.sent);
    EXPECT_EQ(onTime.out, std::string(kSynchronized) +
                              "morvik-send: /dev/ttyUSB0 1200,E,7,1: would send DAY 960307140538 "
                              "183.3 ms before 14:05:38 (the line takes 183.3 ms to its CR)\n");
    system.clock = kTarget + 4s;
    const Shown late = run(system, {"--dry-run"});
    EXPECT_EQ(late.out, std::string(kSynchronized) +
                            "morvik-send: the file's moment 14:05:38 has passed; would send DAY "
                            "960307140543 for 14:05:43\n"
                            "morvik-send: /dev/ttyS1 1200,E,7,1: would send DAY 960307140543 "
                            "183.3 ms before 14:05:43 (the line takes 183.3 ms to its CR)\n");
    system.clock = kTarget + 1h;
    EXPECT_EQ(run(system, {"--dry-run"}).exitStatus, kRefused);
    EXPECT_EQ(system.checked, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS1"}));
    EXPECT_TRUE(system.opened.empty());
    EXPECT_TRUE(system.sleeps.empty());
    EXPECT_EQ(system.written, "");

    FakeSendSystem unusable;
    unusable.clock = kTarget - 2s;
    unusable.checkFailure = {"a pseudo-terminal master, not a serial device",
                             "name a serial device such as /dev/ttyUSB0"};
    const Shown refused = run(unusable, {"--dry-run", "/dev/ptmx"});
    // A device that cannot be used is a failure, status kFailed, whereas a command file too old to
    // send is kRefused; dry runs keep this distinction.
    EXPECT_EQ(refused.exitStatus, kFailed);
    EXPECT_EQ(refused.err,
              "morvik-send: /dev/ptmx: a pseudo-terminal master, not a serial device: name a "
              "serial device such as /dev/ttyUSB0; nothing sent\n");
    EXPECT_TRUE(unusable.opened.empty());
}

// A message is the name of the thing that failed, the reason, and the remedy if the system gave
// one. "Nothing sent" is added for a device that could not be opened, but not after a write error,
// since some bytes may have gone by then.
TEST(SendRunTest, FailuresOfTheFileAndTheDeviceGiveStatus1WithTheReason) {
    FakeSendSystem missing;
    missing.file = SendFailure{"No such file or directory", std::string(kNoCommandFileRemedy)};
    EXPECT_EQ(run(missing).err,
              "morvik-send: MORVIK.BAT: No such file or directory: run morvik in this "
              "directory first\n");
    EXPECT_EQ(run(missing).exitStatus, kFailed);
    FakeSendSystem unreadable;
    unreadable.file = SendFailure{"Input/output error", {}};
    EXPECT_EQ(run(unreadable).err, "morvik-send: MORVIK.BAT: Input/output error\n");

    FakeSendSystem closed;
    closed.clock = kTarget - 1s;
    closed.openFailure = {"Permission denied",
                          "/dev/ttyS1 is root:uucp 0660: add yourself to the uucp group, then "
                          "log in again"};
    const Shown notOpened = run(closed);
    EXPECT_EQ(notOpened.exitStatus, kFailed);
    // The name of a device that cannot be used says where it came from.
    EXPECT_EQ(notOpened.err,
              "morvik-send: COM2's default /dev/ttyS1, since MORVIK_COM2 is not set: Permission "
              "denied: /dev/ttyS1 is root:uucp 0660: add yourself to the uucp group, then log in "
              "again; nothing sent\n");
    // The device is opened before the wait, so a device that cannot be opened is reported at once
    // and not at the last moment.
    EXPECT_TRUE(closed.sleeps.empty());
    FakeSendSystem absent;
    absent.clock = kTarget - 1s;
    absent.variables["MORVIK_COM2"] = "/dev/ttyUSB7";
    absent.openFailure = {"No such file or directory",
                          "check the device name and that the adapter is plugged in"};
    // The name is shown with its origin, here the variable, so the user knows what to correct. A
    // name given as an argument, as in the next run, stands alone.
    EXPECT_EQ(run(absent).err,
              "morvik-send: MORVIK_COM2=/dev/ttyUSB7: No such file or directory: check the device "
              "name and that the adapter is plugged in; nothing sent\n");
    EXPECT_EQ(run(absent, {"/dev/ttyUSB8"}).err,
              "morvik-send: /dev/ttyUSB8: No such file or directory: check the device name and "
              "that the adapter is plugged in; nothing sent\n");

    FakeSendSystem broken;
    broken.clock = kTarget - 1s;
    broken.writeFailure = {"Input/output error", {}};
    const Shown notWritten = run(broken);
    EXPECT_EQ(notWritten.exitStatus, kFailed);
    EXPECT_EQ(notWritten.err, "morvik-send: /dev/ttyS1: Input/output error\n");
    EXPECT_EQ(broken.drains, 0);
    FakeSendSystem stuck;
    stuck.clock = kTarget - 1s;
    stuck.drainFailure = {"Input/output error", {}};
    EXPECT_EQ(run(stuck).exitStatus, kFailed);
    // After a failed write the output holds the synchronization line and no "sent" line, which
    // would claim a handover that did not take place.
    EXPECT_EQ(notWritten.out, kSynchronized);
}

// A stop before the write can promise that nothing was sent. A stop within the write cannot, so
// its message says that part of the line may have gone, and the drain is skipped.
TEST(SendRunTest, AStopDuringTheWaitOrTheWriteSendsNothingMore) {
    FakeSendSystem system;
    system.clock = kTarget - 1s;
    system.stopped = true;
    const Shown outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kFailed);
    EXPECT_EQ(outcome.err, "morvik-send: stopped before the moment; nothing sent\n");
    EXPECT_EQ(system.opened.size(), 1U);
    EXPECT_EQ(system.written, "");
    EXPECT_FALSE(outcome.sent);
    EXPECT_TRUE(outcome.stopped);

    FakeSendSystem writing;
    writing.clock = kTarget - 1s;
    writing.stopInWrite = true;
    const Shown stopped = run(writing);
    EXPECT_EQ(stopped.exitStatus, kFailed);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.err,
              "morvik-send: stopped while the line was handed to /dev/ttyS1; part of it may "
              "have gone\n");
    EXPECT_EQ(writing.drains, 0);
}

TEST(SendRunTest, RefusedFileGivesStatus2NamingTheLine) {
    FakeSendSystem system;
    system.file->bytes =
        ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM2: 1200,E,7,0 > NUL\r\n"
        "ECHO \b\b\b\b\bDAY 960307140538 > COM2:\r\n";
    const Shown outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kRefused);
    EXPECT_EQ(outcome.err,
              "morvik-send: stop bits \"0\" (TNC.INI line 5, as written to MORVIK.BAT line 3) is "
              "not 1 or 2: correct TNC.INI and run morvik again; nothing sent\n");
    EXPECT_TRUE(system.opened.empty());
}

// A difference between the settings asked for and those the device reports does not stop the run;
// it is put into the "sent" line, between the moment and the line time.
TEST(SendRunTest, SettingsTheDeviceDidNotTakeAreNamed) {
    FakeSendSystem system;
    system.clock = kTarget - 1s;
    system.note = "the device reports 8,N";
    EXPECT_EQ(run(system).out,
              std::string(kSynchronized) +
                  "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538, last byte handed "
                  "over 183.3 ms before 14:05:38; the device reports 8,N (the line takes 183.3 "
                  "ms to its CR)\n" +
                  answered("960307140538"));
}

// The help is shown even when other options stand before it. It and the version end with kSent,
// the status of success, while usage errors give kRefused. One system is used throughout, so the
// check at the end covers these runs together.
TEST(SendRunTest, OptionsHelpVersionAndUsageErrors) {
    FakeSendSystem system;
    const Shown help = run(system, {"--dry-run", "--help"});
    EXPECT_EQ(help.exitStatus, kSent);
    EXPECT_TRUE(help.out.starts_with(
        "Usage: morvik-send [--dry-run] [--exact] [--require-sync] [--verify] [--probe]\n"));
    EXPECT_EQ(help.out.find("--force"), std::string::npos);
    // Each option is listed once, with its words.
    for (const std::string_view option : {"--dry-run ", "--exact ", "--require-sync ", "--verify ",
                                          "--probe ", "--help ", "--version "}) {
        // The line break, the two blanks and the blank after the name tie the match to the start
        // of a list entry, so the same option in the usage line or inside another entry's words
        // does not count.
        const std::string line = "\n  " + std::string(option);
        const std::size_t at = help.out.find(line);
        EXPECT_NE(at, std::string::npos) << option;
        EXPECT_EQ(help.out.find(line, at + 1), std::string::npos) << option;
    }
    EXPECT_TRUE(help.out.ends_with(test::helpEnd(MORVIK_MAINTAINER))) << help.out;
    EXPECT_EQ(run(system, {"--version"}).out,
              test::versionNotice("morvik-send", MORVIK_VERSION_TEXT));
    // The switches Windows users type give the same help.
    for (const std::string_view windowsHelp : {"/?", "-?"}) {
        const Shown outcome = run(system, {windowsHelp});
        EXPECT_EQ(outcome.exitStatus, kSent) << windowsHelp;
        EXPECT_EQ(outcome.out, help.out) << windowsHelp;
    }
    struct Case {
        std::vector<std::string_view> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"-n"}, "morvik-send: unknown option \"-n\"; see morvik-send --help\n"},
        {{"--dry"}, "morvik-send: unknown option \"--dry\"; see morvik-send --help\n"},
        {{"--force"}, "morvik-send: unknown option \"--force\"; see morvik-send --help\n"},
        {{"/dev/a", "/dev/b"}, "morvik-send: one DEVICE at most; see morvik-send --help\n"},
        {{""}, "morvik-send: an empty DEVICE; see morvik-send --help\n"},
        {{"\" \""}, "morvik-send: an empty DEVICE; see morvik-send --help\n"},
    };
    for (const Case& c : cases) {
        const Shown outcome = run(system, c.arguments);
        EXPECT_EQ(outcome.exitStatus, kRefused) << c.message;
        EXPECT_EQ(outcome.err, c.message);
    }
    EXPECT_TRUE(system.opened.empty());
}

// The measured TNC clock: before and after the set with --verify, alone
// with --measure, each run a line of TNCCLOCK.LOG; the drift since the set.
TEST(SendRunTest, VerifyAndMeasureGiveTheOffsetAndTheDriftAndLogEachRun) {
    // The test goes through a set with its two measurements, a measurement a day later, and the
    // history of both. The log stays in the system between the runs, which is how the second finds
    // the set it reckons the drift from.
    FakeSendSystem system;
    system.clock = kTarget - 3s;
    system.tncOffset = -4213ms;
    const Shown verified = run(system, {"--verify"});
    EXPECT_EQ(verified.exitStatus, kSent) << verified.out << verified.err;
    EXPECT_EQ(verified.err, "");
    // Only the whole seconds are compared: a measurement has an uncertainty, so its decimals need
    // not be those of the 4213 ms set above.
    EXPECT_NE(verified.out.find("morvik-send: before the set: the TNC was 4."), std::string::npos)
        << verified.out;
    EXPECT_NE(verified.out.find("morvik-send: no drift yet: no set in TNCCLOCK.LOG yet\n"),
              std::string::npos);
    EXPECT_NE(verified.out.find("morvik-send: after the set: the TNC is 0."), std::string::npos)
        << verified.out;
    ASSERT_TRUE(system.clockLog);
    ClockLog log = readClockLog(*system.clockLog);
    ASSERT_EQ(log.entries.size(), 1U) << *system.clockLog;
    const ClockLogEntry& set = log.entries[0];
    EXPECT_TRUE(set.set);
    EXPECT_EQ(set.speed, 1200);
    EXPECT_EQ(set.device, "/dev/ttyS1");
    EXPECT_EQ(set.sync, ClockLogEntry::Sync::Synchronized);
    ASSERT_TRUE(set.before && set.after);
    // The measured offset must agree with the true one within the bound that the measurement
    // itself states, with a millisecond to spare. The next check keeps that bound useful, as a
    // very wide one would agree with anything.
    EXPECT_LE(abs(set.before->offset + 4213ms), set.before->bound + 1ms);
    EXPECT_LT(set.before->bound, 250ms);
    EXPECT_LE(abs(set.after->offset), set.after->bound + 1ms);

    // A day later the TNC has lost 1.82 s.
    system.clock += 24h;
    // The loss is added to the offset the set left behind, not to the original -4213 ms, so the
    // TNC is now between one and two seconds slow.
    system.tncOffset = *system.tncOffset - 1820ms;
    const std::size_t written = system.written.size();
    const Shown measured = run(system, {"--measure"});
    EXPECT_EQ(measured.exitStatus, kSent) << measured.err;
    // The recorded bytes do not grow, so the measurement did not set the clock. A set at this
    // point would wipe out the drift that is to be measured.
    EXPECT_EQ(system.written.size(), written) << "no DAY line";
    EXPECT_NE(measured.out.find("morvik-send: the TNC is 1."), std::string::npos) << measured.out;
    EXPECT_NE(measured.out.find("morvik-send: since the set at 1996-03-07 13:05 UTC: drifted "),
              std::string::npos)
        << measured.out;
    EXPECT_NE(measured.out.find(" in 24.0 h: "), std::string::npos) << measured.out;
    EXPECT_NE(measured.out.find(" ppm slow (+/-"), std::string::npos) << measured.out;
    log = readClockLog(*system.clockLog);
    ASSERT_EQ(log.entries.size(), 2U);
    EXPECT_FALSE(log.entries[1].set);
    EXPECT_FALSE(log.entries[1].after);
    // 1.82 s in a day is 21.1 ppm slow, within the bound the two give.
    const DriftHistory drift = driftHistory(log.entries);
    ASSERT_TRUE(drift.ofEntry[1]);
    // Slow is negative: -1.82 s in 86400 s is about -21.1 parts per million. The tolerance is the
    // bound reckoned from the two measurements, so a coarser measurement widens the check by
    // itself.
    EXPECT_NEAR(drift.ofEntry[1]->ppm, -1.82 / 86400 * 1e6, drift.ofEntry[1]->boundPpm);

    const Shown history = run(system, {"--history"});
    EXPECT_EQ(history.exitStatus, kSent);
    EXPECT_TRUE(history.out.starts_with("UTC ")) << history.out;
    EXPECT_NE(history.out.find("1996-03-07 13:05"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("measured"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("ppm slow"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("mean drift: none yet"), std::string::npos) << history.out;
}

// With --exact only the file's moment will do: the measurement before the
// set ends in time for it.
TEST(SendRunTest, VerifyWithExactMeasuresOnlyWhileTheFilesMomentIsNotNear) {
    FakeSendSystem system;
    system.clock = kTarget - 1500ms;
    system.tncOffset = 2500ms;
    const Shown shown = run(system, {"--verify", "--exact"});
    EXPECT_EQ(shown.exitStatus, kSent) << shown.out << shown.err;
    // The file's own line at its own moment.
    EXPECT_TRUE(system.written.starts_with("\b\b\b\b\bDAY 960307140538\r\n")) << system.written;
    ASSERT_FALSE(system.sleeps.empty());
    // The measurement may have slept as well, so the last sleep is the one looked at: it must
    // still lead to the file's own moment.
    EXPECT_EQ(system.sleeps.back(), kTarget - kLineTime1200E71);
    EXPECT_NE(shown.out.find("morvik-send: before the set: "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("morvik-send: after the set: the TNC is 0."), std::string::npos)
        << shown.out;
}

// The log is a by-product, so trouble with it leaves the status at kSent. A damaged line is noted
// on standard output and skipped; a log that cannot be read or written is told on standard error.
TEST(SendRunTest, TheLogsFaultsAreToldAndNeverStopTheRun) {
    const std::string header = "# TNCCLOCK.LOG\r\n";
    FakeSendSystem damaged;
    damaged.clock = kTarget - 3s;
    damaged.tncOffset = 0ms;
    damaged.clockLog = header + "1996-03-06 13:05:38.000 1200 synced - - set\r\n";
    const Shown noted = run(damaged, {"--verify"});
    EXPECT_EQ(noted.exitStatus, kSent) << noted.err;
    EXPECT_NE(noted.out.find("morvik-send: TNCCLOCK.LOG line 2 skipped: no offset after\n"),
              std::string::npos)
        << noted.out;
    // The damaged line stays in the file and the new entry follows it, so the reader finds exactly
    // one entry it can use.
    EXPECT_TRUE(damaged.clockLog->starts_with(header + "1996-03-06 13:05:38.000 1200 synced"));
    EXPECT_EQ(readClockLog(*damaged.clockLog).entries.size(), 1U);

    FakeSendSystem full;
    full.clock = kTarget - 3s;
    full.tncOffset = 0ms;
    full.logWriteFailure = {"Disk full", ""};
    const Shown unlogged = run(full, {"--verify"});
    EXPECT_EQ(unlogged.exitStatus, kSent);
    EXPECT_EQ(unlogged.err, "morvik-send: TNCCLOCK.LOG: Disk full: this run is not in it\n");

    FakeSendSystem unreadable;
    unreadable.clock = kTarget - 3s;
    unreadable.tncOffset = 0ms;
    unreadable.logReadFailure = {"Path/File access error", ""};
    const Shown unread = run(unreadable, {"--measure"});
    EXPECT_EQ(unread.exitStatus, kSent);
    EXPECT_EQ(unread.err,
              "morvik-send: TNCCLOCK.LOG: Path/File access error: this run is not in it\n");
    // After a failed read nothing is written either, so a log whose contents could not be seen is
    // not replaced by a new one.
    EXPECT_FALSE(unreadable.clockLog);
}

// Without --verify a run does not start a log, but it adds to one that exists, even an empty one.
// Leaving the set out would make a later drift count from an older set. The entry has no offsets,
// as nothing was measured.
TEST(SendRunTest, APlainSetGoesOnlyIntoALogThereIs) {
    FakeSendSystem none;
    none.clock = kTarget - 1500ms;
    EXPECT_EQ(run(none).exitStatus, kSent);
    EXPECT_FALSE(none.clockLog);

    FakeSendSystem logged;
    logged.clock = kTarget - 1500ms;
    // An empty text is a log that exists with nothing in it; the unset value in the first half
    // means that there is no log.
    logged.clockLog = "";
    EXPECT_EQ(run(logged).exitStatus, kSent);
    const ClockLog log = readClockLog(*logged.clockLog);
    ASSERT_EQ(log.entries.size(), 1U) << *logged.clockLog;
    EXPECT_TRUE(log.entries[0].set);
    EXPECT_FALSE(log.entries[0].before || log.entries[0].after);
}

TEST(SendRunTest, MeasureAndHistoryRefuseWhatTheyDoNotDo) {
    struct Case {
        std::vector<std::string_view> options;
        int status;
        const char* err;
    };
    // Combinations that make no sense are usage errors and give kRefused. A history without a log
    // is a proper request that cannot be met, so it gives kFailed. A null message leaves the
    // wording unchecked; that case shows that the order of the options does not matter.
    const Case cases[] = {
        {{"--measure", "--verify"},
         kRefused,
         "morvik-send: --measure sends no DAY line: it takes no --dry-run, --exact, --verify or "
         "--probe; see morvik-send --help\n"},
        {{"--dry-run", "--measure"}, kRefused, nullptr},
        {{"--history", "/dev/ttyS0"},
         kRefused,
         "morvik-send: --history only shows TNCCLOCK.LOG: it takes no other option and no DEVICE; "
         "see morvik-send --help\n"},
        {{"--history"},
         kFailed,
         "morvik-send: TNCCLOCK.LOG is not here: morvik-send --verify and --measure write it in "
         "the directory of TNC.INI\n"},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.clock = kTarget - 1500ms;
        const Shown shown = run(system, c.options);
        EXPECT_EQ(shown.exitStatus, c.status) << shown.err;
        if (c.err != nullptr) {
            EXPECT_EQ(shown.err, c.err);
        }
        EXPECT_TRUE(system.opened.empty());
    }

    // A TNC that reads no clock back: --measure fails and logs nothing.
    FakeSendSystem silent;
    silent.clock = kTarget - 1500ms;
    // The empty text makes the fake TNC leave the clock query unanswered. Here that is a failure,
    // because the measurement was the whole purpose of the run.
    silent.tncClock = "";
    const Shown shown = run(silent, {"--measure"});
    EXPECT_EQ(shown.exitStatus, kFailed);
    EXPECT_EQ(shown.err,
              "morvik-send: the TNC's clock cannot be measured: no answer to DAY within 1 s\n");
    EXPECT_FALSE(silent.clockLog);
}

}  // namespace
}  // namespace morvik::send
