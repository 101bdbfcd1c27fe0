// morvik-send, the real program, with a pseudo-terminal as the serial
// device: the bytes, the settings it leaves, the moment the CR arrives, and
// every refusal and failure with nothing sent.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> sendEnvironment() {
    return withVariable(baseEnvironment(), kSendZone);
}

PipedRun runSend(const TempDir& directory, std::vector<std::string> arguments,
                 std::vector<std::string> env = sendEnvironment()) {
    arguments.insert(arguments.begin(), MORVIK_SEND_BINARY);
    return runPiped(Command{arguments, std::move(env), directory.path()}, PipedInput::devNull(),
                    15s);
}

std::string dayLineFor(const std::string& stamp) {
    return "\b\b\b\b\bDAY " + stamp + "\r\n";
}

// The settings that a sender must not have touched.
void expectUntouched(const PtyDevice& device) {
    const termios now = device.settings();
    const termios& before = device.initialSettings();
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(::cfgetospeed(&now), ::cfgetospeed(&before));
}

TEST(Send, CarriageReturnArrivesAtTheStampsMomentWithTheSettingsLeftOnTheLine) {
    struct Case {
        const char* modeArgument;
        char port;
        bool byVariable;  // the device from MORVIK_COMn rather than DEVICE
        speed_t speed;
        bool twoStopBits;
        bool odd;
        std::chrono::microseconds lineTime;  // 22 characters to the end of the CR
        const char* shown;
    };
    const Case cases[] = {
        {"300 ,O,8,2", '1', false, B300, true, true, 880000us, "300,O,8,2"},
        {"1200,e,7,1", '2', true, B1200, false, false, 183333us, "1200,E,7,1"},
        {"9600,N,8,1", '4', false, B9600, false, false, 22917us, "9600,N,8,1"},
    };
    // One moment for all, sent at once on separate devices.
    // At least 1.5 s ahead: the slowest line starts 0.88 s before the moment,
    // after the checks below.
    const WallClock::time_point target = secondAhead(1500ms);
    const std::string stamp = stampAt(target);
    struct Running {
        TempDir directory;
        PtyDevice device;
        std::future<Arrival> arrival;
        std::future<PipedRun> run;
    };
    std::vector<std::unique_ptr<Running>> running;
    for (const Case& c : cases) {
        auto& r = *running.emplace_back(std::make_unique<Running>());
        r.directory.write("MORVIK.BAT", sendCommandFile(c.modeArgument, stamp, c.port));
        r.arrival = r.device.readLine(5s);
        std::vector<std::string> arguments;
        std::vector<std::string> env = sendEnvironment();
        if (c.byVariable) {
            env = withVariable(env, std::string("MORVIK_COM") + c.port + "=" + r.device.path());
        } else {
            arguments.push_back(r.device.path());
        }
        r.run = std::async(std::launch::async, [&r, arguments, env, c] {
            if (!c.byVariable) {
                return runSend(r.directory, arguments, env);
            }
            // As a session leader without a terminal, which would take the
            // first terminal it opens as its own but for O_NOCTTY.
            std::vector<std::string> argv{"/usr/bin/setsid", MORVIK_SEND_BINARY};
            return runPiped(Command{argv, env, r.directory.path()}, PipedInput::devNull(), 15s);
        });
    }
    // While the senders wait, their devices are set already and are no
    // one's controlling terminal.
    std::this_thread::sleep_for(300ms);
    for (std::size_t i = 0; i < running.size(); ++i) {
        const termios mode = running[i]->device.settings();
        EXPECT_EQ(::cfgetospeed(&mode), cases[i].speed) << cases[i].modeArgument;
        EXPECT_EQ(running[i]->device.session(), std::nullopt) << cases[i].modeArgument;
        EXPECT_TRUE(running[i]->device.exclusive()) << cases[i].modeArgument;
    }
    // A second sender on a device the first one holds is turned away.
    TempDir other;
    other.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '4'));
    const PipedRun turnedAway = runSend(other, {running.back()->device.path()});
    EXPECT_TRUE(turnedAway.exit.exitedWith(1)) << describe(turnedAway.exit);
    // The lock refuses root (EAGAIN); anyone else is refused first by the
    // exclusive use of the line (EBUSY).
    const std::string reason =
        ::geteuid() == 0 ? "Resource temporarily unavailable" : "Device or resource busy";
    EXPECT_EQ(turnedAway.err, "morvik-send: " + running.back()->device.path() + ": " + reason +
                                  ": another program is using the device; end it and try "
                                  "again; nothing sent\n");

    for (std::size_t i = 0; i < running.size(); ++i) {
        const Case& c = cases[i];
        Running& r = *running[i];
        SCOPED_TRACE(c.modeArgument);
        const PipedRun run = r.run.get();
        const Arrival arrival = r.arrival.get();
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        EXPECT_EQ(arrival.bytes, dayLineFor(stamp));
        ASSERT_TRUE(arrival.carriageReturnAt.has_value());
        // A pseudo-terminal hands the bytes over at once: the CR arrives when
        // a serial line would start sending.
        const auto error = *arrival.carriageReturnAt - (target - c.lineTime);
        EXPECT_LT(std::chrono::abs(error), 20ms)
            << std::chrono::duration<double, std::milli>(error).count() << " ms";
        EXPECT_TRUE(run.out.starts_with("morvik-send: " + r.device.path() + " " + c.shown +
                                        ": sent DAY " + stamp + ", last byte handed over "))
            << run.out;
        EXPECT_EQ(run.err, "");

        const termios mode = r.device.settings();
        EXPECT_EQ(::cfgetospeed(&mode), c.speed);
        EXPECT_EQ(::cfgetispeed(&mode), c.speed);
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.twoStopBits);
        // A pseudo-terminal keeps PARODD but always reports 8 bits and no
        // parity, which the report names.
        EXPECT_EQ((mode.c_cflag & PARODD) != 0, c.odd);
        EXPECT_EQ(run.out.find("the device reports 8,N") != std::string::npos,
                  std::string(c.shown) != "9600,N,8,1")
            << run.out;
        EXPECT_NE(mode.c_cflag & CLOCAL, 0U);
        EXPECT_NE(mode.c_cflag & CREAD, 0U);
        EXPECT_EQ(mode.c_cflag & CRTSCTS, 0U);
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
        EXPECT_EQ(mode.c_oflag & OPOST, 0U);
        EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0U);
        EXPECT_FALSE(r.device.exclusive());
    }
}

TEST(Send, CtrlCDuringTheWaitSendsNothingAndReleasesTheDevice) {
    TempDir directory;
    PtyDevice device;
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '2'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, device.path()}, sendEnvironment(), directory.path()});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(device.exclusive());
    session.signal(SIGINT);
    const ExitInfo exit = session.wait(5s);
    EXPECT_TRUE(exit.killedBy(SIGINT)) << describe(exit);
    EXPECT_NE(session.output().find("morvik-send: stopped before the moment; nothing sent"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(device.readFor(50ms), "");
    EXPECT_FALSE(device.exclusive());
}

TEST(Send, AfterMorvikOnTheStampItWrote) {
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);  // COM2, 1200,N,8,1
    PtyDevice device;
    const std::vector<std::string> env = withVariable(realClockEnvironment(), kSendZone);
    const PipedRun morvik = runPiped(morvikIn(directory, env), PipedInput::devNull());
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit);
    const std::optional<std::string> file = directory.read("MORVIK.BAT");
    ASSERT_TRUE(file.has_value());
    const std::string stamp = file->substr(file->find("DAY ") + 4, 12);

    std::future<Arrival> arrival = device.readLine(5s);
    const PipedRun run = runSend(directory, {}, withVariable(env, "MORVIK_COM2=" + device.path()));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    EXPECT_EQ(arrival.get().bytes, dayLineFor(stamp));
    // On time as a rule; a machine slow to start the two programs makes it
    // late, which the report then says.
    EXPECT_TRUE(
        run.out.starts_with("morvik-send: " + device.path() + " 1200,N,8,1: sent DAY " + stamp))
        << run.out;
}

TEST(Send, RefusedFilesAndStampsSendNothingAndLeaveTheDeviceAlone) {
    const std::string stamp = stampAt(secondAhead(2s));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {": MORVIK.BAT\n@ECHO OFF\n",
         "MORVIK.BAT line 1: ends in LF alone, not CR LF; nothing sent"},
        {sendCommandFile("19200,N,8,1", stamp, '2'),
         "MORVIK.BAT line 3: the speed \"19200\" is not 300, 1200, 2400, 4800 or 9600; nothing "
         "sent"},
        {sendCommandFile(",N,8,1", stamp, '2'),
         "MORVIK.BAT line 3: the speed is empty (300, 1200, 2400, 4800 or 9600); nothing sent"},
        {sendCommandFile("9600,X,8,1", stamp, '2'),
         "MORVIK.BAT line 3: the parity \"X\" is not N, E or O; nothing sent"},
        {sendCommandFile("9600,N,6,1", stamp, '2'),
         "MORVIK.BAT line 3: data bits \"6\" is not 7 or 8; nothing sent"},
        {sendCommandFile("9600,N,8,0", stamp, '2'),
         "MORVIK.BAT line 3: stop bits \"0\" is not 1 or 2; nothing sent"},
        {sendCommandFile("9600,N,8,1", "961307140538", '2'),
         "MORVIK.BAT line 4: the stamp \"961307140538\" is no date and time of twelve digits "
         "(YYMMDDHHMMSS); nothing sent"},
        {sendCommandFile("9600,N,8,1", stampAt(WallClock::now() - 125s), '2'),
         "MORVIK.BAT is 2 minutes old: run morvik again"},
        {sendCommandFile("9600,N,8,1", stampAt(WallClock::now() + 3h), '2'),
         "MORVIK.BAT's stamp lies 2 hours ahead of this computer's clock: check the clock and "
         "the time zone (TZ); nothing sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir directory;
        PtyDevice device;
        directory.write("MORVIK.BAT", c.file);
        for (const bool dryRun : {false, true}) {
            const PipedRun run =
                runSend(directory, dryRun ? std::vector<std::string>{"--dry-run", device.path()}
                                          : std::vector<std::string>{device.path()});
            EXPECT_TRUE(run.exit.exitedWith(2)) << describe(run.exit);
            EXPECT_EQ(run.err, "morvik-send: " + c.message + "\n");
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(device.readFor(50ms), "");
        expectUntouched(device);
    }
}

TEST(Send, DryRunSaysWhatAndWhenAtOnceAndOpensNothing) {
    const WallClock::time_point target = secondAhead(2s);
    const std::string stamp = stampAt(target);
    TempDir directory;
    PtyDevice device;
    directory.write("MORVIK.BAT", sendCommandFile("2400,N,8,1", stamp, '3'));
    const auto started = std::chrono::steady_clock::now();
    const PipedRun run = runSend(directory, {"--dry-run", device.path()});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(run.out, "morvik-send: " + device.path() + " 2400,N,8,1: would send DAY " + stamp +
                           " 91.7 ms before " + stamp.substr(6, 2) + ":" + stamp.substr(8, 2) +
                           ":" + stamp.substr(10, 2) + " (the line takes 91.7 ms to its CR)\n");
    EXPECT_EQ(device.readFor(50ms), "");
    expectUntouched(device);

    // Without DEVICE, the file's COM3 is the system's third serial port.
    const PipedRun byPort = runSend(directory, {"--dry-run"});
    EXPECT_TRUE(byPort.exit.exitedWith(0)) << describe(byPort.exit);
    EXPECT_TRUE(byPort.out.starts_with("morvik-send: /dev/ttyS2 2400,N,8,1: would send DAY "))
        << byPort.out;
}

TEST(Send, LateStampsGoAtOnceAndForceSendsAStaleOne) {
    struct Case {
        std::chrono::seconds age;
        std::vector<std::string> options;
        const char* after;
    };
    const Case cases[] = {{4s, {}, " s after "}, {150s, {"--force"}, "2 minutes after "}};
    for (const Case& c : cases) {
        const std::string stamp = stampAt(WallClock::now() - c.age);
        TempDir directory;
        PtyDevice device;
        directory.write("MORVIK.BAT", sendCommandFile("4800,N,8,1", stamp, '1'));
        std::future<Arrival> arrival = device.readLine(5s);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(device.path());
        const auto started = std::chrono::steady_clock::now();
        const PipedRun run = runSend(directory, arguments);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        EXPECT_EQ(arrival.get().bytes, dayLineFor(stamp));
        EXPECT_NE(run.out.find(": sent DAY " + stamp + " late, last byte handed over "),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(c.after), std::string::npos) << run.out;
    }
}

TEST(Send, DevicesThatCannotBeUsedFailWithTheReasonAndWhatToDo) {
    const std::string stamp = stampAt(secondAhead(2s));
    TempDir directory;
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '2'));
    directory.write("plain", "");
    std::filesystem::create_directory(directory.file("folder"));
    struct Case {
        std::string device;
        std::string reason;
    };
    const Case cases[] = {
        {directory.file("missing"),
         "No such file or directory: check the device name and that the adapter is plugged in"},
        {directory.file("folder"), "Is a directory: name a serial device"},
        {directory.file("plain"), "not a serial device: name a serial device such as /dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const PipedRun run = runSend(directory, {c.device});
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.err, "morvik-send: " + c.device + ": " + c.reason + "; nothing sent\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(directory.read("plain"), "");

    TempDir empty;
    const PipedRun missing = runSend(empty, {"/dev/null"});
    EXPECT_TRUE(missing.exit.exitedWith(1)) << describe(missing.exit);
    EXPECT_EQ(missing.err,
              "morvik-send: MORVIK.BAT: No such file or directory: run morvik in this directory "
              "first\n");
}

TEST(Send, ADeviceThatMayNotBeOpenedNamesTheDialoutGroup) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    }
    TempDir directory;
    PtyDevice device;
    ASSERT_EQ(::fchmod(device.slave(), 0600), 0);
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(2s)), '2'));
    ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(directory.file("MORVIK.BAT").c_str(), 0644), 0);
    const PipedRun run = runPiped(Command{{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", MORVIK_SEND_BINARY, device.path()},
                                          sendEnvironment(),
                                          directory.path()},
                                  PipedInput::devNull(), 15s);
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
    EXPECT_EQ(run.err, "morvik-send: " + device.path() +
                           ": Permission denied: add yourself to the dialout group (then log in "
                           "again); nothing sent\n");
    EXPECT_EQ(device.readFor(50ms), "");
    expectUntouched(device);
}

TEST(Send, HelpVersionAndUsageTouchNoFile) {
    TempDir directory;
    // Reading a FIFO in place of MORVIK.BAT would wait for a writer forever.
    ASSERT_EQ(::mkfifo(directory.file("MORVIK.BAT").c_str(), 0644), 0);
    const PipedRun help = runSend(directory, {"--help"});
    EXPECT_TRUE(help.exit.exitedWith(0)) << describe(help.exit);
    EXPECT_TRUE(help.out.starts_with("Usage: morvik-send [--dry-run] [--force] [DEVICE]\n"));
    EXPECT_TRUE(help.out.ends_with(helpEnd(MORVIK_MAINTAINER))) << help.out;
    const PipedRun version = runSend(directory, {"--version"});
    EXPECT_TRUE(version.exit.exitedWith(0)) << describe(version.exit);
    EXPECT_EQ(version.out, versionNotice("morvik-send", MORVIK_VERSION_TEXT));
    const PipedRun usage = runSend(directory, {"--speed=9600"});
    EXPECT_TRUE(usage.exit.exitedWith(2)) << describe(usage.exit);
    EXPECT_EQ(usage.err, "morvik-send: unknown option \"--speed=9600\"; see morvik-send --help\n");
}

}  // namespace
}  // namespace morvik::test
