// morvik-send, the real program, and its serial line: the report as the run
// goes, a stop at any instant, a device that drains late, a device left in
// exclusive mode, and devices that are the program's own terminal.
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "e2e/send_program.h"
#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

TEST(SendLine, TheReportComesLineByLineAsTheRunGoes) {
    SimulatedTnc tnc;
    TempDir directory;
    const WallClock::time_point target = secondAhead(1500ms);
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(target), '1'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, "--verify", tnc.path()}, sendEnvironment(), directory.path()});
    // The PC clock's line is shown before the wait for the moment ends.
    ASSERT_TRUE(session.waitFor("morvik-send: PC clock", 1s)) << session.output();
    EXPECT_TRUE(tnc.carriageReturns().empty());
    EXPECT_LT(WallClock::now(), target - 100ms);
    ASSERT_TRUE(session.waitFor(": sent DAY ", 3s)) << session.output();
    EXPECT_TRUE(session.waitFor("TNC clock ", 5s)) << session.output();
    EXPECT_TRUE(session.wait(5s).exitedWith(0)) << session.output();
}

// A stop that lands right as the line is handed over, between two calls of
// the run, ends it by that signal: nothing more is sent.
TEST(SendLine, AStopAtTheHandOverIsNeverMissed) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        SimulatedTnc tnc;
        TempDir directory;
        const std::string stamp = stampAt(secondAhead(800ms));
        directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '1'));
        const PipedRun run =
            runSend(directory, {"--probe", "--verify", tnc.path()},
                    withVariable(withVariable(sendEnvironment(), "MORVIK_TEST_HANDOVER_SIGNAL=" +
                                                                     std::to_string(signalNumber)),
                                 std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS));
        EXPECT_TRUE(run.exit.killedBy(signalNumber)) << describe(run.exit) << run.err;
        EXPECT_NE(run.err.find("morvik-send: stopped while "), std::string::npos) << run.err;
        // What the driver still held when the stop came may have been thrown
        // away: the line, or part of it, and nothing after it.
        const std::string line = "\b\b\b\b\bDAY " + stamp + "\r\n";
        EXPECT_TRUE(line.starts_with(tnc.received())) << tnc.received();
    }
}

std::vector<std::string> hooked(const std::string& setting) {
    return withVariable(withVariable(sendEnvironment(), setting),
                        std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
}

// A device that takes the line on time but sends it late (its drain ends
// 1.5 s after the write) has left the TNC late: the run says so and fails.
TEST(SendLine, ALineTheDeviceSendsLateIsAFailure) {
    SimulatedTnc tnc;
    TempDir directory;
    const std::string stamp = stampAt(secondAhead(800ms));
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '1'));
    const PipedRun run =
        runSend(directory, {tnc.path()}, hooked("MORVIK_TEST_DRAIN_DELAY_MS=1500"));
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
    EXPECT_NE(run.out.find(": sent DAY " + stamp + ", last byte handed over "), std::string::npos)
        << run.out;
    EXPECT_TRUE(run.err.starts_with("morvik-send: the line went 1.4")) << run.err;
    EXPECT_NE(run.err.find(" late: the device sent it that long after it took it"),
              std::string::npos)
        << run.err;
}

// Whether this process may take real-time priority (root with CAP_SYS_NICE,
// or a non-zero RLIMIT_RTPRIO): tried, and given back at once.
bool mayTakeRealTime() {
    const sched_param fifo{1};
    if (::sched_setscheduler(0, SCHED_FIFO, &fifo) != 0) {
        return false;
    }
    const sched_param ordinary{0};
    ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
    return true;
}

// The wait for the moment runs at real-time priority where the process may
// take it, and only the wait and the write: listening afterwards runs as
// before.
TEST(SendLine, TheWaitRunsAtRealTimePriorityWherePermitted) {
    const bool permitted = mayTakeRealTime();
    SimulatedTnc tnc({.mode = TncBehaviour::Mode::Silent});
    TempDir directory;
    const WallClock::time_point target = secondAhead(1500ms);
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(target), '1'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, tnc.path()}, sendEnvironment(), directory.path()});
    ASSERT_TRUE(session.waitFor("morvik-send: PC clock", 1s)) << session.output();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(tnc.carriageReturns().empty());
    EXPECT_EQ(::sched_getscheduler(session.pid()) & ~SCHED_RESET_ON_FORK,
              permitted ? SCHED_FIFO : SCHED_OTHER);
    // The silent TNC keeps it listening for a second after the line.
    ASSERT_TRUE(session.waitFor(": sent DAY ", 3s)) << session.output();
    EXPECT_EQ(::sched_getscheduler(session.pid()), SCHED_OTHER);
    const ExitInfo exit = session.wait(5s);
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit) << session.output();
}

}  // namespace
}  // namespace morvik::test
