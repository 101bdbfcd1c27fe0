// morvik-send, the real program, and its serial line: the report as the run
// goes, a stop at any instant, a device that drains late, a device left in
// exclusive mode, and devices that are the program's own terminal.
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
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
    for (const TncCommandLine& line : tnc.lines()) {
        EXPECT_FALSE(line.stamp) << "the DAY line went before the first line was shown";
    }
    EXPECT_LT(WallClock::now(), target - 100ms);
    // Then the TNC's clock measured before the set, the line, and the clock
    // measured after it.
    ASSERT_TRUE(session.waitFor("morvik-send: before the set: ", 4s)) << session.output();
    ASSERT_TRUE(session.waitFor(": sent DAY ", 3s)) << session.output();
    EXPECT_TRUE(session.waitFor("after the set: ", 5s)) << session.output();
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
        // (With --verify the requests of the measurement before the set went
        // first.)
        const std::string line = "\b\b\b\b\bDAY " + stamp + "\r\n";
        std::string received = tnc.received();
        while (received.starts_with("DAY\r")) {
            received.erase(0, 4);
        }
        EXPECT_TRUE(line.starts_with(received)) << tnc.received();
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

// The program's own terminal, by any name, is refused before anything is
// opened, in a dry run too: the DAY line would go to the user's screen.
TEST(SendLine, ItsOwnTerminalIsNoDevice) {
    struct Case {
        const char* device;  // as the shell gives it
        const char* is;
    };
    const Case cases[] = {
        {"/dev/tty", "morvik-send's own terminal"},
        {"\"$(tty)\"", "morvik-send's controlling terminal"},
    };
    for (const Case& c : cases) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(c.device) + (dryRun ? " --dry-run" : ""));
            TempDir directory;
            directory.write("MORVIK.BAT",
                            sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '1'));
            const std::string line =
                std::string("exec \"$0\" ") + (dryRun ? "--dry-run " : "") + c.device + " 2>&1";
            PtySession session(Command{
                {"/bin/sh", "-c", line, MORVIK_SEND_BINARY}, sendEnvironment(), directory.path()});
            const ExitInfo exit = session.wait(5s);
            EXPECT_TRUE(exit.exitedWith(2)) << describe(exit) << session.output();
            EXPECT_NE(session.output().find(std::string(" is ") + c.is +
                                            ", not a line to a TNC: name the TNC's serial "
                                            "device; nothing sent"),
                      std::string::npos)
                << session.output();
            EXPECT_EQ(session.output().find("DAY "), std::string::npos) << session.output();
        }
    }
    // The console: only looked at, never written to.
    if (::access("/dev/console", F_OK) != 0) {
        return;
    }
    TempDir directory;
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '1'));
    const PipedRun console = runSend(directory, {"--dry-run", "/dev/console"});
    EXPECT_TRUE(console.exit.exitedWith(2)) << describe(console.exit) << console.err;
    EXPECT_EQ(console.err,
              "morvik-send: /dev/console is the system console, not a line to a TNC: name the "
              "TNC's serial device; nothing sent\n");
}

// The command for morvik-send with these arguments, as a user whom a device
// in exclusive mode keeps out: root may open it all the same, so root runs
// it as nobody.
std::vector<std::string> keptOut(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MORVIK_SEND_BINARY);
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(),
                         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    return arguments;
}

// A device that refuses to open as busy: the run names the program that
// holds it, or, when none does, says that a killed run left it in
// exclusive mode and what clears it.
TEST(SendLine, ABusyDeviceNamesWhatHoldsItOrTheKilledRunThatLeftIt) {
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs setpriv (util-linux) when run as root";
    }
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::array<char, 128> name{};
    ASSERT_EQ(::ttyname_r(slave, name.data(), name.size()), 0);
    const std::string device = name.data();
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    TempDir directory;
    ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(2500ms)), '1'));
    ASSERT_EQ(::chmod(directory.file("MORVIK.BAT").c_str(), 0644), 0);

    // Left in exclusive mode, with nobody holding it (the far end keeps the
    // pseudo-terminal as it is).
    ASSERT_EQ(::ioctl(slave, TIOCEXCL), 0);
    ::close(slave);
    const PipedRun left = runPiped(Command{keptOut({device}), sendEnvironment(), directory.path()},
                                   PipedInput::devNull(), 15s);
    EXPECT_TRUE(left.exit.exitedWith(1)) << describe(left.exit) << left.err;
    EXPECT_EQ(left.err, "morvik-send: " + device +
                            ": Device or resource busy: the device is still held in exclusive "
                            "mode by an earlier run that was killed: unplug and replug the "
                            "adapter, or run morvik-send once as root; nothing sent\n");

    // Held by a run that waits for its moment: the next one names it.
    slave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(::ioctl(slave, TIOCNXCL), 0);
    ::close(slave);
    PtySession holding(Command{keptOut({device}), sendEnvironment(), directory.path()});
    ASSERT_TRUE(holding.waitFor("morvik-send: PC clock", 2s)) << holding.output();
    std::this_thread::sleep_for(300ms);
    const PipedRun turnedAway =
        runPiped(Command{keptOut({device}), sendEnvironment(), directory.path()},
                 PipedInput::devNull(), 15s);
    EXPECT_TRUE(turnedAway.exit.exitedWith(1)) << describe(turnedAway.exit) << turnedAway.err;
    EXPECT_EQ(turnedAway.err, "morvik-send: " + device +
                                  ": Device or resource busy: morvik-send (process " +
                                  std::to_string(holding.pid()) +
                                  ") is using the device; end it and try again; nothing sent\n");
    EXPECT_TRUE(holding.wait(5s).exitedWith(0)) << holding.output();
    ::close(master);
}

}  // namespace
}  // namespace morvik::test
