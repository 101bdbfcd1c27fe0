// morvik-send, the real program, and its serial line: the report as the run
// goes, a stop at any instant, a device that drains late, a device left in
// exclusive mode, and devices that are the program's own terminal.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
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

}  // namespace
}  // namespace morvik::test
