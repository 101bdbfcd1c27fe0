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

}  // namespace
}  // namespace morvik::test
