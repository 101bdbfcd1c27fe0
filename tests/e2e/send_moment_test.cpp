// When the TNC gets its stamp: the real morvik-send with a pseudo-terminal
// as the device, which has no line time of its own. The test adds the line
// time to the CR's arrival and checks that the stamp the TNC got names the
// moment its CR would reach it on the line, within 5 ms: for a file in
// another zone, a late file, 300 baud at every fraction of the second and a
// stop during the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "e2e/send_program.h"
#include "support/child.h"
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

Delivery deliveryOf(const Arrival& arrival, std::chrono::microseconds lineTime,
                    std::chrono::seconds offset) {
    Delivery delivery;
    if (arrival.bytes.size() != dayLineFor("000000000000").size() || !arrival.carriageReturnAt) {
        delivery.error = std::chrono::hours(1);
        return delivery;
    }
    delivery.stamp = arrival.bytes.substr(9, 12);
    delivery.error = *arrival.carriageReturnAt + lineTime - momentOf(delivery.stamp, offset);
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
    PtyDevice device;
    const PipedRun morvik =
        runPiped(morvikIn(directory, realClockEnvironment("UTC")), PipedInput::devNull());
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit);
    std::future<Arrival> arrival = device.readLine(5s);
    const PipedRun run = runSend(directory, {device.path()});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    EXPECT_NE(run.out.find("morvik-send: stamp in UTC+00:00, as morvik ran\n"), std::string::npos)
        << run.out;
    const Delivery delivery = deliveryOf(arrival.get(), 183333us, 0s);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
}

TEST(SendMoment, ALateFileGetsAStampForTheMomentItsCrReaches) {
    TempDir directory;
    PtyDevice device;
    const std::string late = stampAt(WallClock::now() - 4s);
    directory.write("MORVIK.BAT", sendCommandFile("1200,N,8,1", late, '2'));
    std::future<Arrival> arrival = device.readLine(5s);
    const PipedRun run = runSend(directory, {device.path()});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    const Delivery delivery = deliveryOf(arrival.get(), 183333us, 3h);
    EXPECT_GT(delivery.stamp, late);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
}

TEST(SendMoment, At300BaudAtEveryFractionOfTheSecond) {
    // 22 characters of 10 bits to the CR: 733.3 ms, longer than the time
    // from a stamp taken in the second half of its second to its moment.
    for (int tenth = 0; tenth < 10; ++tenth) {
        SCOPED_TRACE(tenth);
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(WallClock::now()) +
                                      tenth * 100ms + 10ms);
        TempDir directory;
        PtyDevice device;
        directory.write("MORVIK.BAT", fileAsMorvikWritesIt("300,N,8,1"));
        std::future<Arrival> arrival = device.readLine(5s);
        const PipedRun run = runSend(directory, {device.path()});
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        const Delivery delivery = deliveryOf(arrival.get(), 733333us, 3h);
        EXPECT_LT(std::chrono::abs(delivery.error), kMargin)
            << delivery.error.count() << " ms, " << run.out;
    }
}

TEST(SendMoment, AStopDuringTheWaitLeadsToAFreshStamp) {
    TempDir directory;
    PtyDevice device;
    const std::string stamp = stampAt(secondAhead(1500ms));
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '2'));
    std::future<Arrival> arrival = device.readLine(8s);
    PtySession session(
        Command{{MORVIK_SEND_BINARY, device.path()}, sendEnvironment(), directory.path()});
    std::this_thread::sleep_for(300ms);
    session.signal(SIGSTOP);
    std::this_thread::sleep_for(2500ms);
    session.signal(SIGCONT);
    const ExitInfo exit = session.wait(5s);
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit) << session.output();
    const Delivery delivery = deliveryOf(arrival.get(), 22917us, 3h);
    EXPECT_GT(delivery.stamp, stamp);
    EXPECT_LT(std::chrono::abs(delivery.error), kMargin) << delivery.error.count() << " ms";
    EXPECT_NE(session.output().find("the file's moment " + timeOf(stamp) + " has passed; sent DAY " +
                                    delivery.stamp),
              std::string::npos)
        << session.output();
}

}  // namespace
}  // namespace morvik::test
