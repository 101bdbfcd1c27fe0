// When the TNC gets its stamp: the real morvik-send with the simulated TNC
// on a pseudo-terminal, which has no line time of its own. The test adds
// the line time to the CR's arrival and checks that the stamp the TNC got
// names the moment its CR would reach it on the line, within 5 ms: for a
// file in another zone, a late file, 300 baud at every fraction of the
// second and a stop during the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "e2e/send_program.h"
#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kMargin = 5ms;

// The moment a stamp names in a zone east of UTC by `offset`.
WallClock::time_point momentOf(const std::string& stamp, std::chrono::seconds offset) {
    std::tm fields{};
    fields.tm_year = 100 + std::stoi(stamp.substr(0, 2));
    fields.tm_mon = std::stoi(stamp.substr(2, 2)) - 1;
    fields.tm_mday = std::stoi(stamp.substr(4, 2));
    fields.tm_hour = std::stoi(stamp.substr(6, 2));
    fields.tm_min = std::stoi(stamp.substr(8, 2));
    fields.tm_sec = std::stoi(stamp.substr(10, 2));
    return WallClock::from_time_t(::timegm(&fields)) - offset;
}

// The stamp the device got, and how far from its moment the CR would have
// reached the TNC on a line of `lineTime`.
struct Delivery {
    std::string stamp;
    std::chrono::duration<double, std::milli> error{};
};

Delivery deliveryOf(const SimulatedTnc& tnc, std::chrono::microseconds lineTime,
                    std::chrono::seconds offset) {
    Delivery delivery;
    // The first line with a stamp: with --verify, the measurement's requests
    // for the clock come before it.
    const std::vector<TncCommandLine> lines =
        tnc.waitForLines(1, 5s) ? tnc.lines() : std::vector<TncCommandLine>{};
    const auto set = std::find_if(lines.begin(), lines.end(),
                                  [](const TncCommandLine& line) { return line.stamp; });
    if (set == lines.end()) {
        delivery.error = std::chrono::hours(1);
        return delivery;
    }
    const TncCommandLine line = *set;
    delivery.stamp = *line.stamp;
    delivery.error = line.carriageReturnAt + lineTime - momentOf(delivery.stamp, offset);
    return delivery;
}

// MORVIK.BAT as morvik writes it now in kSendZone: the time rounded to the
// second, one second ahead.
std::string fileAsMorvikWritesIt(const std::string& modeArgument) {
    const auto stampTime = std::chrono::round<std::chrono::seconds>(WallClock::now()) + 1s;
    return sendCommandFile(modeArgument, stampAt(stampTime), '2');
}

TEST(SendMoment, TheReadmesTzUtcMorvikThenMorvikSendInAnotherZone) {
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);  // COM2, 1200,N,8,1
    SimulatedTnc tnc;
    const PipedRun morvik =
        runPiped(morvikIn(directory, realClockEnvironment("UTC")), PipedInput::devNull());
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit);
    const PipedRun run = runSend(directory, {"--verify", tnc.path()});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    EXPECT_NE(run.out.find("morvik-send: stamp in UTC, as morvik ran\n"), std::string::npos)
        << run.out;
    // The TNC keeps UTC, and the measurement holds it against the PC's UTC.
    EXPECT_NE(run.out.find("morvik-send: after the set: the TNC is 0."), std::string::npos)
        << run.out;
    const Delivery delivery = deliveryOf(tnc, 183333us, 0s);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
}

TEST(SendMoment, AStaleFileRefreshedAWholeZoneLaterIsNoZone) {
    // The file's time is now, its stamp a quarter hour or two hours old
    // (rounded down, "14 minutes" and "1 hour" ago): once taken for the
    // zones UTC+02:45 and UTC+01:00, the old stamp went as fresh. Three
    // hours, kSendZone's offset, would read as UTC: the one gap the file's
    // time cannot tell from morvik run in UTC.
    struct Case {
        std::chrono::minutes age;
        const char* passed;
    };
    const Case cases[] = {{15min, "14 minutes"}, {2h, "1 hour"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        TempDir directory;
        SimulatedTnc tnc;
        const std::string stale = stampAt(secondAhead(800ms) - c.age);
        directory.write("MORVIK.BAT", sendCommandFile("1200,N,8,1", stale, '2'));
        const PipedRun run = runSend(directory, {"--verify", tnc.path()});
        EXPECT_TRUE(run.exit.exitedWith(2)) << describe(run.exit) << run.out << run.err;
        EXPECT_EQ(run.err, "morvik-send: MORVIK.BAT's moment " + timeOf(stale) + " passed " +
                               c.passed +
                               " ago: if the file was copied, its time was lost: run morvik "
                               "again where you send; nothing sent\n");
        EXPECT_EQ(tnc.received(), "");
    }
}

TEST(SendMoment, ALateFileGetsAStampForTheMomentItsCrReaches) {
    TempDir directory;
    SimulatedTnc tnc;
    const std::string late = stampAt(WallClock::now() - 4s);
    directory.write("MORVIK.BAT", sendCommandFile("1200,N,8,1", late, '2'));
    const PipedRun run = runSend(directory, {tnc.path()});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    const Delivery delivery = deliveryOf(tnc, 183333us, 3h);
    EXPECT_GT(delivery.stamp, late);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
}

TEST(SendMoment, At300BaudAtEveryFractionOfTheSecond) {
    // 22 characters of 10 bits to the CR: 733.3 ms, longer than the time
    // from a stamp taken in the second half of its second to its moment.
    // One run for each tenth of the same second, side by side.
    struct Running {
        TempDir directory;
        SimulatedTnc tnc;
        std::future<PipedRun> run;
    };
    const WallClock::time_point second =
        std::chrono::ceil<std::chrono::seconds>(WallClock::now()) + 1s;
    std::vector<std::unique_ptr<Running>> running;
    for (int tenth = 0; tenth < 10; ++tenth) {
        auto& r = *running.emplace_back(std::make_unique<Running>());
        r.run = std::async(std::launch::async, [&r, at = second + tenth * 100ms + 10ms] {
            std::this_thread::sleep_until(at);
            r.directory.write("MORVIK.BAT", fileAsMorvikWritesIt("300,N,8,1"));
            return runSend(r.directory, {r.tnc.path()});
        });
    }
    for (std::size_t tenth = 0; tenth < running.size(); ++tenth) {
        SCOPED_TRACE(tenth);
        const PipedRun run = running[tenth]->run.get();
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        const Delivery delivery = deliveryOf(running[tenth]->tnc, 733333us, 3h);
        EXPECT_LT(std::chrono::abs(delivery.error), kMargin)
            << delivery.error.count() << " ms, " << run.out;
    }
}

TEST(SendMoment, AStopDuringTheWaitLeadsToAFreshStamp) {
    TempDir directory;
    SimulatedTnc tnc;
    const std::string stamp = stampAt(secondAhead(1500ms));
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '2'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, tnc.path()}, sendEnvironment(), directory.path()});
    std::this_thread::sleep_for(300ms);
    session.signal(SIGSTOP);
    std::this_thread::sleep_for(2500ms);
    session.signal(SIGCONT);
    const ExitInfo exit = session.wait(5s);
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit) << session.output();
    const Delivery delivery = deliveryOf(tnc, 22917us, 3h);
    EXPECT_GT(delivery.stamp, stamp);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
    EXPECT_NE(session.output().find("the file's moment " + timeOf(stamp) +
                                    " has passed; sent DAY " + delivery.stamp),
              std::string::npos)
        << session.output();
}

}  // namespace
}  // namespace morvik::test
