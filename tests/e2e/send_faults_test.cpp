// morvik-send, the real program, when things go wrong around it: a device
// that takes no bytes, signals at any point of the run, a FIFO in place of
// MORVIK.BAT, devices a dry run must not pass, and the PC clock's
// synchronization (read through the fault hooks).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "e2e/send_program.h"
#include "signals/ending_signals_posix.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Puts one "NAME=value" setting for the fault hooks, and the preload that loads them, on top of
// the environment the other runs of morvik-send use. A test that needs a second setting has to add
// it with withVariable.
std::vector<std::string> hookedEnvironment(const std::string& setting) {
    return withVariable(withVariable(sendEnvironment(), setting),
                        std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
}

// AddressSanitizer's own handlers of these take the signal over once the
// run has unwound: they report and exit.
bool sanitizerTakes(int signalNumber) {
    // False for all signals in a plain build. In a sanitized build the three signals relax what
    // the test may expect: the exit status is not checked, and only the start of the error output
    // is compared.
    return kBuiltWithSanitizers &&
           (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE);
}

// Covers a send that cannot begin: the program has to give up by itself, report it, and leave no
// bytes behind that would come out once the device flows again.
TEST(SendFaults, ADeviceThatTakesNoByteFailsWithinTheBoundAndSendsNothingLate) {
    TempDir directory;
    PtyDevice device;
    // Output stopped as flow control stops it: the device takes nothing.
    ASSERT_EQ(::tcflow(device.slave(), TCOOFF), 0);
    // secondAhead rounds up to a whole second, so the moment lies 1 to 2 s off: at 12:00:00.3 it
    // is 12:00:02, 1.7 s away. With the 2 s the device is given, the run ends after about 4 s at
    // most, and the 6 s limit below leaves the rest for a slow start.
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(1s)), '2'));
    const auto started = std::chrono::steady_clock::now();
    const PipedRun run = runSend(directory, {device.path()});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
    EXPECT_LT(took, 6s);
    EXPECT_EQ(run.err, "morvik-send: " + device.path() +
                           ": the device took no byte within 2.000 s: check the adapter, the "
                           "cable and that no flow control holds the line; nothing sent\n");
    // The exclusive mark belongs to the terminal, not to a descriptor. As the test keeps the far
    // end open, the mark would outlive the program, so this holds only if the program took it back
    // itself.
    EXPECT_FALSE(device.exclusive());
    // Output has to flow again before the read. While it is stopped nothing could arrive, and an
    // empty result would prove nothing.
    ASSERT_EQ(::tcflow(device.slave(), TCOON), 0);
    EXPECT_EQ(device.readFor(100ms), "");
}

// The signal arrives while the program is trying to write to a stopped device, later than the wait
// that the next test interrupts.
TEST(SendFaults, StopSignalsEndABlockedSendAndReleaseTheDevice) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempDir directory;
        PtyDevice device;
        ASSERT_EQ(::tcflow(device.slave(), TCOOFF), 0);
        const WallClock::time_point target = secondAhead(700ms);
        directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(target), '2'));
        // Two pseudo-terminals are in play: the session's is the program's controlling terminal
        // and takes its messages, while the device is just a name on its command line.
        PtySession session(
            Command{{MORVIK_SEND_BINARY, device.path()}, sendEnvironment(), directory.path()});
        // The moment has come and gone, the device has taken nothing.
        std::this_thread::sleep_until(target + 400ms);
        // 400 ms past the moment is well inside the 2 s the program gives the device, so it must
        // still hold it. This shows that the signal meets a blocked send and not a program that
        // has already given up.
        EXPECT_TRUE(device.exclusive());
        session.signal(signalNumber);
        const ExitInfo exit = session.wait(5s);
        // The program must end by the signal itself, so that its parent sees the true cause and
        // not an ordinary exit status.
        EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
        EXPECT_FALSE(device.exclusive());
        ASSERT_EQ(::tcflow(device.slave(), TCOON), 0);
        EXPECT_EQ(device.readFor(100ms), "");
    }
}

// Signals come in two ways: first from the hooks inside the program, at a known point of the run,
// then from the test while the program waits.
TEST(SendFaults, EverySignalThatWouldEndTheProgramReleasesTheDevice) {
    struct Case {
        int signalNumber;
        std::chrono::seconds age;  // of the file: a late one takes the fresh stamp's path
    };
    // No core files of the signals that leave one.
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    // Only the soft limit is lowered. Child processes inherit it, and it stays lowered in this
    // test process afterwards.
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
    // These three run with a file 3 s late. The loop below adds the ending signals with a moment
    // still ahead, so a signal found in both lists is tried on both paths.
    std::vector<Case> cases = {{SIGINT, 3s}, {SIGTERM, 3s}, {SIGHUP, 3s}};
    for (const int signalNumber : endingSignals()) {
        cases.push_back({signalNumber, 0s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        TempDir directory;
        PtyDevice device;
        const std::string stamp =
            c.age > 0s ? stampAt(WallClock::now() - c.age) : stampAt(secondAhead(1500ms));
        directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '2'));
        // The signal comes as the wait for the moment begins, the device held.
        const PipedRun run =
            runSend(directory, {device.path()},
                    hookedEnvironment("MORVIK_TEST_WAIT_SIGNAL=" + std::to_string(c.signalNumber)));
        if (!sanitizerTakes(c.signalNumber)) {
            EXPECT_TRUE(run.exit.killedBy(c.signalNumber)) << describe(run.exit);
        }
        // abort() ends the program at once, with the device released but
        // without a report.
        // (Then the sanitizer's report, where it takes the signal.)
        const std::string err = sanitizerTakes(c.signalNumber) ? run.err.substr(0, 53) : run.err;
        // The program's own line is 53 bytes long with its line feed, so the cut at 53 keeps it
        // whole and drops the report that follows it.
        EXPECT_EQ(err, c.signalNumber == SIGABRT
                           ? ""
                           : "morvik-send: stopped before the moment; nothing sent\n");
        EXPECT_FALSE(device.exclusive());
        EXPECT_TRUE(device.reopenable());
        EXPECT_EQ(device.readFor(50ms), "");
    }
    // And from outside, during the wait of a late file's fresh moment.
    TempDir directory;
    PtyDevice device;
    directory.write("MORVIK.BAT",
                    sendCommandFile("300,N,8,1", stampAt(WallClock::now() - 3s), '2'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, device.path()}, sendEnvironment(), directory.path()});
    const auto until = std::chrono::steady_clock::now() + 2s;
    // The exclusive mark is the sign, visible from outside, that the program holds the device. A
    // signal sent before that would not test the release. After 2 s the loop gives up waiting and
    // the signal goes out anyway.
    while (!device.exclusive() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(2ms);
    }
    session.signal(SIGUSR1);
    const ExitInfo exit = session.wait(5s);
    // Unless the machine was so slow that the line went first.
    if (device.readFor(50ms).empty()) {
        EXPECT_TRUE(exit.killedBy(SIGUSR1)) << describe(exit) << session.output();
    }
    EXPECT_FALSE(device.exclusive());
}

// A plain open of a FIFO for reading waits for a writer, and with an idle writer the read waits
// instead. The 2 s limit catches a program that hangs in either place.
TEST(SendFaults, AnythingButARegularFileAsTheCommandFileIsRefusedAtOnce) {
    struct Case {
        // Selects what is created and is also part of the expected message, so it must match the
        // program's wording.
        const char* kind;
        bool idleWriter;  // a FIFO that a writer holds open and never writes
    };
    for (const Case& c :
         {Case{"a FIFO", false}, Case{"a FIFO", true}, Case{"a directory", false}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.idleWriter ? " with a writer" : ""));
        TempDir directory;
        PtyDevice device;
        const std::string file = directory.file("MORVIK.BAT");
        int writer = -1;
        if (std::string(c.kind) == "a directory") {
            std::filesystem::create_directory(file);
        } else {
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            if (c.idleWriter) {
                // On Linux, opening a FIFO for reading and writing returns at once, whereas
                // opening it for writing alone would wait for a reader.
                writer = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(writer, 0);
            }
        }
        const auto started = std::chrono::steady_clock::now();
        const PipedRun run = runSend(directory, {device.path()});
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_TRUE(run.exit.exitedWith(2)) << describe(run.exit);
        EXPECT_EQ(run.err, "morvik-send: MORVIK.BAT is " + std::string(c.kind) +
                               ", not a regular file: remove it and run morvik again; nothing "
                               "sent\n");
        EXPECT_FALSE(device.exclusive());
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

TEST(SendFaults, AFileOlderThanTheSettingsBesideItIsRefused) {
    TempDir directory;
    PtyDevice device;
    // The stamp is still ahead, so the age of the file is the one thing left to refuse.
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '2'));
    directory.write("TNC.INI", "2\r\n9600\r\nN\r\n8\r\n1\r\n");
    // TNC.INI written a second after MORVIK.BAT.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 1, 0}};
    // The first entry leaves the access time alone, the second sets the modification time. The
    // added second makes up for the dropped fraction: with MORVIK.BAT written at 12:00:05.8,
    // TNC.INI gets 12:00:06.0, where 12:00:05.0 would make it the older one.
    ASSERT_EQ(::utimensat(AT_FDCWD, directory.file("TNC.INI").c_str(), times, 0), 0);
    const PipedRun run = runSend(directory, {device.path()});
    EXPECT_TRUE(run.exit.exitedWith(2)) << describe(run.exit);
    EXPECT_EQ(run.err,
              "morvik-send: MORVIK.BAT is older than the TNC.INI beside it, so its settings may "
              "be out of date: run morvik again; nothing sent\n");
    EXPECT_TRUE(device.settingsUntouched());
}

TEST(SendFaults, DryRunChecksWhatItCanWithoutOpeningTheDevice) {
    TempDir directory;
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(2s)), '2'));
    directory.write("plain", "");
    std::filesystem::create_directory(directory.file("folder"));
    struct Case {
        std::string device;
        std::string reason;
    };
    // Opening /dev/ptmx succeeds and creates a new pseudo-terminal, so a successful open does not
    // show that a name is a serial device.
    const std::string master =
        "a pseudo-terminal master, not a serial device: name a serial device such as "
        "/dev/ttyUSB0";
    const Case cases[] = {
        {directory.file("missing"),
         "No such file or directory: check the device name and that the adapter is plugged in"},
        // A backslash in a name is shown as it is.
        {directory.file("back\\slash"),
         "No such file or directory: check the device name and that the adapter is plugged in"},
        {directory.file("folder"), "Is a directory: name a serial device"},
        {directory.file("plain"), "not a serial device: name a serial device such as /dev/ttyUSB0"},
        {"/dev/ptmx", master},
    };
    for (const Case& c : cases) {
        // A dry run must give the same status and the same reason as the real run for each of
        // these names.
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(c.device + (dryRun ? " --dry-run" : ""));
            const PipedRun run =
                runSend(directory, dryRun ? std::vector<std::string>{"--dry-run", c.device}
                                          : std::vector<std::string>{c.device});
            EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
            EXPECT_EQ(run.err, "morvik-send: " + c.device + ": " + c.reason + "; nothing sent\n");
            EXPECT_TRUE(onlyTheClockLine(run.out)) << run.out;
        }
    }
    PtyDevice device;
    const PipedRun passes = runSend(directory, {"--dry-run", device.path()});
    EXPECT_TRUE(passes.exit.exitedWith(0)) << describe(passes.exit) << passes.err;
    EXPECT_TRUE(device.settingsUntouched());
    EXPECT_FALSE(device.exclusive());
}

// The hooks supply the clock's state, so the result does not depend on the machine the test runs
// on.
TEST(SendFaults, ThePcClocksSynchronizationIsReportedAndMayBeRequired) {
    struct Case {
        const char* state;
        const char* line;
        // The exit status with --require-sync. Without that option both states end with 0.
        int requiredStatus;
    };
    const Case cases[] = {
        {"synchronized", "morvik-send: PC clock synchronized, estimated error 2 ms\n", 0},
        {"unsynchronized", "morvik-send: PC clock not synchronized: the TNC gets its error\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir directory;
        PtyDevice device;
        directory.write("MORVIK.BAT",
                        sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '2'));
        const std::vector<std::string> env =
            hookedEnvironment(std::string("MORVIK_TEST_CLOCK_SYNC=") + c.state);
        // The dry run sends nothing, so the same file and device can serve the second run.
        const PipedRun shown = runSend(directory, {"--dry-run", device.path()}, env);
        EXPECT_TRUE(shown.exit.exitedWith(0)) << describe(shown.exit) << shown.err;
        EXPECT_TRUE(shown.out.starts_with(c.line)) << shown.out;

        const PipedRun required = runSend(directory, {"--require-sync", device.path()}, env);
        EXPECT_TRUE(required.exit.exitedWith(c.requiredStatus)) << describe(required.exit);
        if (c.requiredStatus != 0) {
            EXPECT_EQ(required.err,
                      "morvik-send: --require-sync: the PC clock is not synchronized: start its "
                      "time service (chrony, ntpd, systemd-timesyncd) and let it synchronize; "
                      "nothing sent\n");
            // The whole output is compared here, because a refused run must print nothing after
            // the clock line. The runs that go on may print more, so for them only the beginning
            // is checked.
            EXPECT_EQ(required.out, c.line);
            EXPECT_TRUE(device.settingsUntouched());
        } else {
            EXPECT_TRUE(required.out.starts_with(c.line)) << required.out;
        }
    }
}

}  // namespace
}  // namespace morvik::test
