// morvik-send, the real program, with a pseudo-terminal as the serial
// device: the bytes, the settings it leaves, the moment the CR arrives, and
// every refusal and failure with nothing sent.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "e2e/send_device.h"
#include "e2e/send_program.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Three senders run side by side on devices of their own, all aiming at one moment, so the test
// waits for one moment rather than three. It goes in phases whose order matters: start the
// senders, look at the devices while they wait, try a second sender on a held device, then collect
// the results and check the settings left behind.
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
    // lineTime is 22 characters (five backspaces, "DAY ", twelve digits, CR) times the bits of a
    // character, divided by the speed. 300,O,8,2 has 1 start, 8 data, 1 parity and 2 stop bits: 22
    // * 12 / 300 = 0.88 s. 1200,E,7,1 has 10 bits: 220 / 1200 = 0.183333 s. 9600,N,8,1 also has
    // 10: 220 / 9600 = 0.022917 s. A new row needs its own value worked out this way. The first
    // two modeArguments also differ from shown, in a space or in lower case, to test the parsing.
    const Case cases[] = {
        {"300 ,O,8,2", '1', false, B300, true, true, 880000us, "300,O,8,2"},
        {"1200,e,7,1", '2', true, B1200, false, false, 183333us, "1200,E,7,1"},
        {"9600,N,8,1", '4', false, B9600, false, false, 22917us, "9600,N,8,1"},
    };
    // One moment for all, sent at once on separate devices.
    // At least 2.5 s ahead: the slowest line starts 0.88 s before the moment,
    // after the checks below, on a machine that may be slow to start the
    // programs (a moment missed gets a fresh stamp).
    const WallClock::time_point target = secondAhead(2500ms);
    const std::string stamp = stampAt(target);
    // The order of the members matters. They are destroyed in reverse, and the future of
    // std::async blocks in its destructor until its task ends, so a sender still running when the
    // test returns early finishes before its device and directory go away.
    struct Running {
        TempDir directory;
        PtyDevice device;
        std::future<Arrival> arrival;
        std::future<PipedRun> run;
    };
    // Held by pointer because the tasks below keep a reference to their Running while the vector
    // still grows; elements stored directly would move when it reallocates.
    std::vector<std::unique_ptr<Running>> running;
    for (const Case& c : cases) {
        auto& r = *running.emplace_back(std::make_unique<Running>());
        r.directory.write("MORVIK.BAT", sendCommandFile(c.modeArgument, stamp, c.port));
        // The reader starts before the sender, so the time taken for the CR is that of its arrival
        // and not of a late first read.
        r.arrival = r.device.readLine(5s);
        std::vector<std::string> arguments;
        std::vector<std::string> env = sendEnvironment();
        if (c.byVariable) {
            env = withVariable(env, std::string("MORVIK_COM") + c.port + "=" + r.device.path());
        } else {
            arguments.push_back(r.device.path());
        }
        // r is captured by reference, since it lives on in the vector, and the rest by value,
        // since arguments and env end with this pass of the loop while the task may not have
        // started yet.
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
    // The slowest line starts sending 0.88 s before a moment that was at least 2.5 s away, so
    // after the 300 ms pause more than a second is left for these checks and for the second sender
    // below, less what the start of the programs took.
    for (std::size_t i = 0; i < running.size(); ++i) {
        const termios mode = running[i]->device.settings();
        EXPECT_EQ(::cfgetospeed(&mode), cases[i].speed) << cases[i].modeArgument;
        // No session means the device became nobody's controlling terminal. The case started
        // through setsid is the one that can fail here, as only a session leader without a
        // terminal acquires one by opening it.
        EXPECT_EQ(running[i]->device.session(), std::nullopt) << cases[i].modeArgument;
        EXPECT_TRUE(running[i]->device.exclusive()) << cases[i].modeArgument;
    }
    // A second sender on a device the first one holds is turned away.
    TempDir other;
    other.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stamp, '4'));
    // The last case is used because at 9600 its sender starts only 23 ms before the moment and so
    // holds its device the longest. The rival file has the same settings and stamp, which leaves
    // the held device as the reason for the refusal.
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
        // Waiting for the exit first makes the settings read further down those the program leaves
        // behind, not those it works with.
        const PipedRun run = r.run.get();
        const Arrival arrival = r.arrival.get();
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        // The exact comparison also covers the sender that was turned away: any byte it had put on
        // the last device ahead of the line would show here.
        EXPECT_EQ(arrival.bytes, dayLineFor(stamp));
        // Asserted rather than expected, because the optional is dereferenced next. Returning here
        // is harmless to the other cases, whose senders are waited for as their Running objects
        // are destroyed.
        ASSERT_TRUE(arrival.carriageReturnAt.has_value());
        // A pseudo-terminal hands the bytes over at once: the CR arrives when
        // a serial line would start sending.
        const auto error = *arrival.carriageReturnAt - (target - c.lineTime);
        // Early and late both count. At 300 baud the CR is due 880 ms before the moment, and
        // anything from 900 to 860 ms before it passes.
        EXPECT_LT(std::chrono::abs(error), 20ms)
            << std::chrono::duration<double, std::milli>(error).count() << " ms";
        // The newline in front requires the line to start after an earlier one, here the one on
        // the PC clock.
        EXPECT_NE(run.out.find("\nmorvik-send: " + r.device.path() + " " + c.shown + ": sent DAY " +
                               stamp + ", last byte handed over "),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "");

        const termios mode = r.device.settings();
        EXPECT_EQ(::cfgetospeed(&mode), c.speed);
        EXPECT_EQ(::cfgetispeed(&mode), c.speed);
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.twoStopBits);
        // A pseudo-terminal keeps PARODD but always reports 8 bits and no
        // parity, which the report names.
        EXPECT_EQ((mode.c_cflag & PARODD) != 0, c.odd);
        // Compares two truths, so it fails both when the note is missing and when it appears
        // without cause. The pseudo-terminal reports 8,N, which differs from what was asked for in
        // the first two cases and agrees with 9600,N,8,1, where the note must be absent.
        EXPECT_EQ(run.out.find("the device reports 8,N") != std::string::npos,
                  std::string(c.shown) != "9600,N,8,1")
            << run.out;
        EXPECT_NE(mode.c_cflag & CLOCAL, 0U);
        EXPECT_NE(mode.c_cflag & CREAD, 0U);
        EXPECT_EQ(mode.c_cflag & CRTSCTS, 0U);
        // With these input, output and local flags off, the terminal layer neither echoes, edits
        // nor translates bytes and does not act on XON/XOFF, so the backspaces and the CR LF pass
        // through unchanged.
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
        EXPECT_EQ(mode.c_oflag & OPOST, 0U);
        EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0U);
        EXPECT_FALSE(r.device.exclusive());
    }
}

// The moment is at least 1.5 s away and the signal comes after 300 ms, so it lands in the wait,
// well before the 23 ms that the line takes at 9600.
TEST(Send, CtrlCDuringTheWaitSendsNothingAndReleasesTheDevice) {
    TempDir directory;
    PtyDevice device;
    directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(1500ms)), '2'));
    PtySession session(
        Command{{MORVIK_SEND_BINARY, device.path()}, sendEnvironment(), directory.path()});
    std::this_thread::sleep_for(300ms);
    // Shows that the program already holds the device when the signal comes. Without this, the
    // check at the end that it is released would also pass for a program that never got as far as
    // opening it.
    EXPECT_TRUE(device.exclusive());
    session.signal(SIGINT);
    const ExitInfo exit = session.wait(5s);
    // The program must die of the signal itself, not exit with a status of its own: that is how a
    // calling shell can tell an interrupt from an ordinary failure.
    EXPECT_TRUE(exit.killedBy(SIGINT)) << describe(exit);
    EXPECT_NE(session.output().find("morvik-send: stopped before the moment; nothing sent"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(device.readFor(50ms), "");
    EXPECT_FALSE(device.exclusive());
}

// Joins the two programs through the real MORVIK.BAT, where the other tests make the file with
// sendCommandFile. Morvik therefore runs on the real clock and in the sender's time zone;
// otherwise its stamp would not be a moment the sender could still meet.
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
    // No DEVICE is given, so the port has to come from the file: the settings name COM2, and
    // MORVIK_COM2 maps that to the pseudo-terminal.
    const PipedRun run = runSend(directory, {}, withVariable(env, "MORVIK_COM2=" + device.path()));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    // On time as a rule; a machine slow to start the two programs gives it
    // a fresh stamp, which the report then says.
    const std::string bytes = arrival.get().bytes;
    // Guards the substr below. A whole line has 23 bytes: five backspaces, "DAY ", twelve digits
    // and CR LF, so the stamp starts at 5 + 4 = 9.
    ASSERT_EQ(bytes.size(), dayLineFor(stamp).size()) << bytes;
    const std::string sent = bytes.substr(9, 12);
    // Building the line again from the stamp found in it checks the bytes around the stamp,
    // whichever stamp was sent.
    EXPECT_EQ(bytes, dayLineFor(sent));
    // Stamps have a fixed width and run from year down to second, so comparing them as text
    // compares them in time, within one century.
    EXPECT_GE(sent, stamp);
    EXPECT_NE(run.out.find("\nmorvik-send: " + device.path() + " 1200,N,8,1: sent DAY " + sent),
              std::string::npos)
        << run.out;
    if (sent != stamp) {
        EXPECT_NE(run.out.find("the file's moment " + timeOf(stamp)), std::string::npos) << run.out;
    }
}

// Each bad file is tried on a fresh directory and device, once for real and once as a dry run.
// Both must refuse with the same text and status 2, before any output and before the device is
// changed.
TEST(Send, RefusedFilesAndStampsSendNothingAndLeaveTheDeviceAlone) {
    const std::string stamp = stampAt(secondAhead(2s));
    // 125 s is two whole minutes and 5 s. The message counts full minutes, so it stays at "2
    // minutes ago" until 180 s have passed, which leaves almost a minute for the cases that run
    // before this one.
    const std::string passed = stampAt(WallClock::now() - 125s);
    // The seven minutes are slack: the distance shrinks while the earlier cases run, and the
    // message must still say 3 hours.
    const std::string ahead = stampAt(WallClock::now() + 3h + 7min);
    struct Case {
        std::string file;
        std::string message;
    };
    // Rows with a bad setting carry a stamp that was still ahead when the table was built.
    // "961307140538" has its twelve digits but names month 13. The speed with a NUL in it needs
    // the explicit length 7, as a plain literal would end at the NUL and leave "96". In the report
    // the control bytes appear as \x00 and \x1b, while a backslash from the file stays single.
    // Each message names the line of TNC.INI to correct, since morvik writes MORVIK.BAT anew from
    // it.
    const Case cases[] = {
        {": MORVIK.BAT\n@ECHO OFF\n",
         "MORVIK.BAT line 1: ends in LF alone, not CR LF: converted to LF line ends, for "
         "example by git or an editor: run morvik again; nothing sent"},
        {sendCommandFile("1152,N,8,1", stamp, '2'),
         "the speed \"1152\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not 300, "
         "1200, 2400, 4800 or 9600: correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile(",N,8,1", stamp, '2'),
         "the speed (TNC.INI line 2, as written to MORVIK.BAT line 3) is empty, not 300, 1200, "
         "2400, 4800 or 9600: correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("9600,X,8,1", stamp, '2'),
         "the parity \"X\" (TNC.INI line 3, as written to MORVIK.BAT line 3) is not N, E or O: "
         "correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("9600,N,6,1", stamp, '2'),
         "data bits \"6\" (TNC.INI line 4, as written to MORVIK.BAT line 3) is not 7 or 8: "
         "correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("9600,N,8,0", stamp, '2'),
         "stop bits \"0\" (TNC.INI line 5, as written to MORVIK.BAT line 3) is not 1 or 2: "
         "correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("9600,N,8,1", "961307140538", '2'),
         "MORVIK.BAT line 4: the stamp \"961307140538\" is no date and time of twelve digits "
         "(YYMMDDHHMMSS); nothing sent"},
        // Bytes of the file reach the terminal escaped, whole to the newline.
        {sendCommandFile(std::string("96\0\x1b[2J", 7) + ",N,8,1", stamp, '2'),
         "the speed \"96\\x00\\x1b[2J\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not "
         "300, 1200, 2400, 4800 or 9600: correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("96\\00,N,8,1", stamp, '2'),
         "the speed \"96\\00\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not 300, "
         "1200, 2400, 4800 or 9600: correct TNC.INI and run morvik again; nothing sent"},
        {sendCommandFile("9600,N,8,1", passed, '2'),
         "MORVIK.BAT's moment " + timeOf(passed) +
             " passed 2 minutes ago: if the file was copied, its time was lost: run morvik again "
             "where you send; nothing sent"},
        // Three hours and seven minutes ahead: not UTC by the file's time,
        // so the stamp is read in the local zone.
        {sendCommandFile("9600,N,8,1", ahead, '2'),
         "MORVIK.BAT's stamp " + timeOf(ahead) +
             " lies 3 hours ahead of this computer's clock, more than 10 seconds beyond the "
             "second morvik adds: check the clock and the time zone (TZ); if the file was copied, "
             "its time was lost: run morvik again where you send; nothing sent"},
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
            // Not even the PC clock line is printed: the file is judged before that, unlike the
            // device failures tested below, which come after it.
            EXPECT_EQ(run.out, "");
        }
        // Read after both runs, so this one check covers the real run and the dry run.
        EXPECT_EQ(device.readFor(50ms), "");
        EXPECT_TRUE(device.settingsUntouched());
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
    // The moment is at least 2 s away, so a dry run that waited for it would take longer than
    // this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    // The first line tells of this machine's clock and varies, so it is cut off and checked by its
    // start alone. The rest must match to the byte: 22 characters of 10 bits at 2400 baud take 220
    // / 2400 s = 91.7 ms.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "morvik-send: " + device.path() + " 2400,N,8,1: would send DAY " + stamp +
                  " 91.7 ms before " + timeOf(stamp) + " (the line takes 91.7 ms to its CR)\n");
    EXPECT_TRUE(run.out.starts_with("morvik-send: PC clock ")) << run.out;
    EXPECT_EQ(device.readFor(50ms), "");
    EXPECT_TRUE(device.settingsUntouched());

    // Without DEVICE, the file's COM3 is the system's third serial port
    // (which this machine may lack: the dry run checks it).
    const PipedRun byPort = runSend(directory, {"--dry-run"});
    // A success reports on standard output and a failure on standard error. Either may happen
    // here, so the two are joined and searched for /dev/ttyS2; the system counts its ports from 0,
    // which makes COM3 number 2.
    const std::string said = byPort.out + byPort.err;
    EXPECT_TRUE(
        said.find("morvik-send: /dev/ttyS2 ") != std::string::npos ||
        said.find("morvik-send: COM3's default /dev/ttyS2, since MORVIK_COM3 is not set: ") !=
            std::string::npos)
        << said;
}

TEST(Send, ATncIniDatedInTheFutureIsNotHeldAgainstTheFile) {
    // A PC clock that was wrong when TNC.INI was written, or a restore:
    // once every run refused the file as older than it.
    struct Case {
        std::chrono::seconds ahead;
        int status;
    };
    // The two cases lie on either side of a tolerance. Two hours ahead is taken for a wrong clock:
    // the run goes on and says so. Thirty seconds ahead still counts as settings newer than the
    // file, which is refused with status 2 and without the notice.
    for (const Case c : {Case{2h, 0}, Case{30s, 2}}) {
        SCOPED_TRACE(c.ahead.count());
        TempDir directory;
        PtyDevice device;
        directory.write("MORVIK.BAT", sendCommandFile("9600,N,8,1", stampAt(secondAhead(2s)), '2'));
        directory.write("TNC.INI", kValidSettingsFile);
        const auto when = std::chrono::duration_cast<std::chrono::seconds>(
            (WallClock::now() + c.ahead).time_since_epoch());
        const std::array<timespec, 2> times{{{when.count(), 0}, {when.count(), 0}}};
        // Set after both files are written, since writing TNC.INI would give it the current time
        // again. The same whole second is used for the access and the modification time.
        ASSERT_EQ(::utimensat(AT_FDCWD, (directory.path() + "/TNC.INI").c_str(), times.data(), 0),
                  0);
        const PipedRun run = runSend(directory, {"--dry-run", device.path()});
        EXPECT_TRUE(run.exit.exitedWith(c.status)) << describe(run.exit) << run.out << run.err;
        EXPECT_EQ(run.out.starts_with(
                      "morvik-send: TNC.INI's time is in the future: check the PC clock\n"),
                  c.status == 0)
            << run.out;
    }
}

// Four seconds late is still recent enough to be sent with a new stamp, where the 125 s of the
// refused files above are not.
TEST(Send, ALateFileGoesWithAFreshStampAndForceIsGone) {
    const std::string stamp = stampAt(WallClock::now() - 4s);
    TempDir directory;
    PtyDevice device;
    directory.write("MORVIK.BAT", sendCommandFile("4800,N,8,1", stamp, '1'));
    std::future<Arrival> arrival = device.readLine(5s);
    const auto started = std::chrono::steady_clock::now();
    const PipedRun run = runSend(directory, {device.path()});
    // Up to a second to the next moment that can be met and a second of
    // listening to a device that never answers, then the program's start
    // and end: well under the four seconds the old file's moment is past.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
    const std::string bytes = arrival.get().bytes;
    ASSERT_EQ(bytes.size(), dayLineFor(stamp).size()) << bytes;
    const std::string fresh = bytes.substr(9, 12);
    // Strictly later: the old stamp must not go out, nor one before it.
    EXPECT_GT(fresh, stamp);
    EXPECT_NE(run.out.find("morvik-send: the file's moment " + timeOf(stamp) +
                           " has passed; sent DAY " + fresh + " for " + timeOf(fresh) + "\n"),
              std::string::npos)
        << run.out;

    // With --exact only the file's own moment would do: nothing is sent.
    const PipedRun exact = runSend(directory, {"--exact", device.path()});
    EXPECT_TRUE(exact.exit.exitedWith(2)) << describe(exact.exit);
    // The 45.8 ms are 22 characters of 10 bits at 4800 baud: 220 / 4800 s.
    EXPECT_EQ(exact.err, "morvik-send: MORVIK.BAT's moment " + timeOf(stamp) +
                             " cannot be met (the line takes 45.8 ms to its CR); with --exact "
                             "nothing is sent: run morvik again\n");
    // The line of the first run was already taken by arrival.get(), so anything read here would
    // come from the --exact run.
    EXPECT_EQ(device.readFor(50ms), "");

    const PipedRun force = runSend(directory, {"--force", device.path()});
    EXPECT_TRUE(force.exit.exitedWith(2)) << describe(force.exit);
    EXPECT_EQ(force.err, "morvik-send: unknown option \"--force\"; see morvik-send --help\n");
}

// Status 1 stands for a device or file that cannot be used; a file whose content is refused and a
// wrong option give 2.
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
        // The stamp is about 2 s ahead at the start, so a quick end shows that the device is tried
        // before the wait and not when the moment comes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.err, "morvik-send: " + c.device + ": " + c.reason + "; nothing sent\n");
        EXPECT_TRUE(onlyTheClockLine(run.out)) << run.out;
    }
    // The regular file must come through without a byte written to it.
    EXPECT_EQ(directory.read("plain"), "");

    TempDir empty;
    // The device named here plays no part: the missing MORVIK.BAT is what gets reported.
    const PipedRun missing = runSend(empty, {"/dev/null"});
    EXPECT_TRUE(missing.exit.exitedWith(1)) << describe(missing.exit);
    EXPECT_EQ(missing.err,
              "morvik-send: MORVIK.BAT: No such file or directory: run morvik in this directory "
              "first\n");
}

TEST(Send, ADeviceThatMayNotBeOpenedNamesItsGroupAndMode) {
    // Root is needed twice over: to give the device another group and to switch to another user.
    // That switch is the point, as mode bits do not keep root itself out.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    }
    const group* dialout = ::getgrnam("dialout");
    struct Case {
        mode_t mode;
        std::optional<gid_t> group;  // given to the device; else it keeps its own
        std::string remedy;          // after "<device> is root:<group> <mode>"
    };
    std::vector<Case> cases{
        {0600, std::nullopt,
         ", open to its owner only: have it given a group that may read and write it (a udev "
         "rule with GROUP and MODE=\"0660\") and join that group"}};
    if (dialout != nullptr) {
        // The gid is copied here, before getgrgid is called below, because such lookups may reuse
        // the storage dialout points to.
        cases.push_back(
            {0660, dialout->gr_gid, ": add yourself to the dialout group, then log in again"});
    }
    for (const Case& c : cases) {
        for (const bool dryRun : {false, true}) {
            // The mode appears in the trace in decimal: 0600 reads as 384 and 0660 as 432.
            SCOPED_TRACE(std::to_string(c.mode) + (dryRun ? " --dry-run" : ""));
            TempDir directory;
            PtyDevice device;
            ASSERT_EQ(::fchmod(device.slave(), c.mode), 0);
            if (c.group) {
                ASSERT_EQ(::fchown(device.slave(), 0, *c.group), 0);
            }
            struct stat status {};
            // The group is read back from the device, since in the first case it keeps the one the
            // system gave it, which differs between machines.
            ASSERT_EQ(::fstat(device.slave(), &status), 0);
            const group* owners = ::getgrgid(status.st_gid);
            ASSERT_NE(owners, nullptr);
            directory.write("MORVIK.BAT",
                            sendCommandFile("9600,N,8,1", stampAt(secondAhead(2s)), '2'));
            // Opens the directory and the file to the unprivileged user. Without that the run
            // could fail on MORVIK.BAT and never reach the device.
            ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod(directory.file("MORVIK.BAT").c_str(), 0644), 0);
            // --clear-groups drops the groups inherited from root; if dialout were among them, the
            // 0660 device would open and the test would prove nothing.
            std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", MORVIK_SEND_BINARY};
            if (dryRun) {
                argv.emplace_back("--dry-run");
            }
            argv.push_back(device.path());
            const PipedRun run = runPiped(Command{argv, sendEnvironment(), directory.path()},
                                          PipedInput::devNull(), 15s);
            EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
            char mode[8];
            // Four octal digits with the leading zero, as the message shows them: 0600 becomes
            // "0600", which with its NUL fits the eight bytes.
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
            EXPECT_EQ(run.err, "morvik-send: " + device.path() + ": Permission denied: " +
                                   device.path() + " is root:" + owners->gr_name + " " + mode +
                                   c.remedy + "; nothing sent\n");
            EXPECT_EQ(device.readFor(50ms), "");
            EXPECT_TRUE(device.settingsUntouched());
        }
    }
}

TEST(Send, HelpVersionAndUsageTouchNoFile) {
    TempDir directory;
    // Reading a FIFO in place of MORVIK.BAT would wait for a writer forever.
    ASSERT_EQ(::mkfifo(directory.file("MORVIK.BAT").c_str(), 0644), 0);
    const PipedRun help = runSend(directory, {"--help"});
    EXPECT_TRUE(help.exit.exitedWith(0)) << describe(help.exit);
    EXPECT_TRUE(help.out.starts_with(
        "Usage: morvik-send [--dry-run] [--exact] [--require-sync] [--verify] [--probe]\n"));
    // Only the usage line and the end of the help are pinned, so the text between them can change
    // without touching this test.
    EXPECT_TRUE(help.out.ends_with(helpEnd(MORVIK_MAINTAINER))) << help.out;
    const PipedRun version = runSend(directory, {"--version"});
    EXPECT_TRUE(version.exit.exitedWith(0)) << describe(version.exit);
    EXPECT_EQ(version.out, versionNotice("morvik-send", MORVIK_VERSION_TEXT));
    const PipedRun usage = runSend(directory, {"--speed=9600"});
    // A wrong option is reported with status 2 before MORVIK.BAT is opened, or this run would hang
    // on the FIFO. The option is quoted whole, with its value.
    EXPECT_TRUE(usage.exit.exitedWith(2)) << describe(usage.exit);
    EXPECT_EQ(usage.err, "morvik-send: unknown option \"--speed=9600\"; see morvik-send --help\n");
}

}  // namespace
}  // namespace morvik::test
