// The POSIX serial line and the conversation over it: listening, reading the
// clock back, finding the speed and stopping, over a pseudo-terminal with the
// simulated TNC on its far end.
#include "serial/serial_line_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "send/stop_signals_posix.h"
#include "support/simulated_tnc_posix.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_clock_check.h"
#include "tnc/tnc_listening.h"
#include "tnc/tnc_speed_probe.h"

namespace morvik::send {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::SimulatedTnc;
using test::TncBehaviour;

// The PC's clock, in UTC for these tests.
local_time<nanoseconds> pcNow() {
    // The system clock's count since the epoch is relabelled as local time with no zone applied,
    // so the result does not depend on the time zone of the machine.
    return local_time<nanoseconds>(system_clock::now().time_since_epoch());
}

// The 12 digits of the PC's time now.
std::string stampNow() {
    // The instant is read once and then split into day and time of day, so the digits cannot
    // straddle midnight. 2026-12-25 03:10:05 gives 261225031005.
    const local_seconds now = floor<seconds>(pcNow());
    const local_days day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%02d%02u%02u%02d%02d%02d",
                  static_cast<int>(date.year()) % 100, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}

// The device as morvik-send opens it: for this program alone, raw, 9600,N,8,1.
class OpenDevice {
  public:
    explicit OpenDevice(const SimulatedTnc& tnc) : OpenDevice(tnc.path()) {}
    explicit OpenDevice(const std::string& path) {
        Result<std::unique_ptr<SerialLine>> opened =
            openSerialLine(path, {9600, Parity::None, 8, 1});
        // A constructor cannot return a Result or use the ASSERT macros, so a failed open is
        // thrown, and GoogleTest reports the exception as a failure of the test.
        if (!opened) {
            throw std::runtime_error(opened.failure().text());
        }
        serial_ = std::move(*opened);
    }
    // The line belongs to the serial line held here: use it only while this OpenDevice lives.
    TncLine& line() { return serial_->conversation(); }

  private:
    std::unique_ptr<SerialLine> serial_;
};

// Each case sends one DAY line, listens for the answer and parses it, then compares the parsed
// answer with what the simulated TNC recorded on its own side.
TEST(TncLinePosixTest, HearsTheAnswerToTheDayLine) {
    struct Case {
        const char* name;
        TncBehaviour behaviour;
        std::string stamp;
        TncAnswer::Kind kind;
        bool echo;
        const char* error;
        bool taken;  // the TNC took it as a clock set
    };
    // A stamp is two digits each of year, month, day, hour and minute, with the seconds optional.
    // 2612250310051 has 13 digits, so it is bad in form, while 261325031005 has the right length
    // but asks for month 13.
    const Case cases[] = {
        {"12 digits", {}, "261225031005", TncAnswer::Kind::Prompt, true, "", true},
        {"10 digits", {}, "2612250310", TncAnswer::Kind::Prompt, true, "", true},
        {"echo off", {.echo = false}, "261225031005", TncAnswer::Kind::Prompt, false, "", true},
        {"unknown command",
         {.errorAnswer = "EH?"},
         "261225031005",
         TncAnswer::Kind::Error,
         true,
         "EH?",
         false},
        {"bad digits", {}, "2612250310051", TncAnswer::Kind::Error, true, "?bad", false},
        {"out of range",
         {},
         "261325031005",
         TncAnswer::Kind::Error,
         true,
         "Value out of range",
         false},
        {"input ignored",
         {.errorAnswer = "Input ignored"},
         "261225031005",
         TncAnswer::Kind::Error,
         true,
         "Input ignored",
         false},
        {"silent",
         {.mode = TncBehaviour::Mode::Silent},
         "261225031005",
         TncAnswer::Kind::Silent,
         false,
         "",
         false},
        {"KISS",
         {.mode = TncBehaviour::Mode::Kiss},
         "261225031005",
         TncAnswer::Kind::Silent,
         false,
         "",
         false},
    };
    for (const Case& c : cases) {
        SimulatedTnc tnc(c.behaviour);
        OpenDevice device(tnc);
        // The leading backspaces reach the TNC as bytes, so received() shows them, but the command
        // it records is the bare DAY with its stamp. The two checks further down rely on that
        // difference.
        const std::string dayLine = "\b\b\b\b\bDAY " + c.stamp + "\r";
        ASSERT_TRUE(device.line().send(dayLine).ok()) << c.name;
        const Heard heard = listenToTnc(device.line(), dayLine, LineSettings{});
        const TncAnswer answer = readTncAnswer(heard.bytes, dayLine, 2026);
        EXPECT_EQ(answer.kind, c.kind) << c.name << ": " << answer.shown;
        EXPECT_EQ(answer.echo, c.echo) << c.name;
        EXPECT_EQ(answer.error, c.error) << c.name;
        const std::vector<test::TncCommandLine> lines = tnc.lines();
        // A silent TNC and one in KISS mode still receive the bytes but record no command line.
        // The size is asserted before lines[0] is touched.
        const bool quiet = c.behaviour.mode != TncBehaviour::Mode::Command;
        ASSERT_EQ(lines.size(), quiet ? 0U : 1U) << c.name;
        if (!quiet) {
            EXPECT_EQ(lines[0].text, "DAY " + c.stamp) << c.name;
            EXPECT_EQ(lines[0].stamp.has_value(), c.taken) << c.name;
        }
        EXPECT_EQ(tnc.received(), dayLine) << c.name;
        // One carriage return in all: listening must not send anything of its own or repeat the
        // line.
        EXPECT_EQ(tnc.carriageReturns().size(), 1U) << c.name;
    }
}

TEST(TncLinePosixTest, ReadsTheClockBackInEachForm) {
    using ReadBack = TncBehaviour::ReadBack;
    for (const ReadBack form : {ReadBack::DaytimeWord, ReadBack::DayMonthYear,
                                ReadBack::MonthDayYear, ReadBack::MonthDayYearWord}) {
        SimulatedTnc tnc({.readBack = form});
        OpenDevice device(tnc);
        // The stamp must be the present time, not a fixed one as above, because the check compares
        // the TNC's clock with pcNow.
        const std::string dayLine = "DAY " + stampNow() + "\r";
        ASSERT_TRUE(device.line().send(dayLine).ok());
        // Takes in the answer to the set first, so that it is not still waiting when checkTncClock
        // asks with a DAY of its own.
        listenToTnc(device.line(), dayLine, LineSettings{});
        // pcNow is passed as a function, not as a value, so the check can read the PC's time at
        // the moment it needs it.
        const ClockCheck check = checkTncClock(device.line(), LineSettings{}, pcNow);
        EXPECT_TRUE(check.set) << static_cast<int>(form) << ": " << check.report << " / "
                               << check.answer.shown;
        EXPECT_NE(check.report.find(": set"), std::string::npos) << check.report;
        // The check asks once, with a bare DAY that carries no stamp and so cannot set the clock
        // again.
        EXPECT_EQ(tnc.received(), dayLine + "DAY\r");
    }
}

TEST(TncLinePosixTest, TellsAClockThatDidNotTakeTheSet) {
    using ReadBack = TncBehaviour::ReadBack;
    struct Case {
        TncBehaviour behaviour;
        const char* starts;
    };
    // Taken once, before the cases are built, to give one simulated TNC a clock that is set but
    // wrong.
    const local_seconds hourAgo = floor<seconds>(pcNow()) - 1h;
    const Case cases[] = {
        {{.readBack = ReadBack::DaytimeWord, .takesClock = false},
         "the TNC's clock is not set (DAY | ?clock not set | cmd:)"},
        {{.readBack = ReadBack::MonthDayYear, .takesClock = false},
         "the TNC's clock is not set (DAY | 01/00/2000 00:00:00 | cmd:)"},
        {{.readBack = ReadBack::MonthDayYear, .takesClock = false, .clock = hourAgo}, "TNC clock "},
        {{.errorAnswer = "EH?"}, "the TNC refused DAY: EH?"},
        {{.mode = TncBehaviour::Mode::Kiss}, "no answer to DAY within 1 s"},
    };
    for (const Case& c : cases) {
        SimulatedTnc tnc(c.behaviour);
        OpenDevice device(tnc);
        const std::string dayLine = "DAY " + stampNow() + "\r";
        ASSERT_TRUE(device.line().send(dayLine).ok());
        listenToTnc(device.line(), dayLine, LineSettings{});
        const ClockCheck check = checkTncClock(device.line(), LineSettings{}, pcNow);
        EXPECT_FALSE(check.set) << check.report;
        // rfind from position 0 matches only at the start, so this tests the prefix. What follows
        // "TNC clock " holds times that change from run to run.
        EXPECT_EQ(check.report.rfind(c.starts, 0), 0U) << check.report;
        // Only the case with a preset clock has a difference to report. The others have no usable
        // clock or no answer.
        if (c.behaviour.clock) {
            EXPECT_NE(check.report.find(": 1 hour behind: "), std::string::npos) << check.report;
        }
    }
}

TEST(TncLinePosixTest, ProbesTheSpeedTheTncAnswersAt) {
    struct Case {
        TncBehaviour behaviour;
        std::optional<int> found;
        bool afterKissExit;
    };
    // The device is opened at 9600, so the TNCs at 1200, 19200 and 2400 are found only if the
    // probe really changes the speed of the line. The one in KISS mode must also be brought out of
    // it first, which afterKissExit records.
    const Case cases[] = {
        {{.onlyAt = B1200}, 1200, false},
        {{.onlyAt = B19200}, 19200, false},
        {{.onlyAt = B9600}, 9600, false},
        {{.mode = TncBehaviour::Mode::Kiss, .onlyAt = B2400}, 2400, true},
        {{.mode = TncBehaviour::Mode::Silent}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SimulatedTnc tnc(c.behaviour);
        OpenDevice device(tnc);
        const SpeedProbe probe = probeTncSpeed(device.line(), LineSettings{});
        EXPECT_EQ(probe.speed, c.found) << probe.report;
        EXPECT_EQ(probe.afterKissExit, c.afterKissExit) << probe.report;
        // The probe may send bare carriage returns but no command: each line the TNC recorded must
        // be empty, and DAY must not occur in the raw bytes either.
        for (const test::TncCommandLine& line : tnc.lines()) {
            EXPECT_EQ(line.text, "") << probe.report;
        }
        EXPECT_EQ(tnc.received().find("DAY"), std::string::npos);
        // Whatever speed was found, the line must be back at 9600 afterwards. The cast to a const
        // reference lets the result of settings() be addressed even if it is a temporary, which
        // lives until the full expression ends.
        EXPECT_EQ(::cfgetospeed(&static_cast<const termios&>(tnc.settings())), B9600);
    }
}

// In a child of its own (a stop, once asked for, stays for the process):
// stops at the moment given, during the wait or before it begins, end every
// wait of the conversation at once.
TEST(TncLinePosixTest, AStopEndsEveryWaitEvenOneThatCameBeforeIt) {
    // The threadsafe style runs the test binary afresh for the child instead of merely forking, so
    // the child does not inherit the state of a process that may have had other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "the stop came before the wait" : "the stop came during the wait");
        // The child reports through its exit status: 0 only if the read and the send both say they
        // were stopped, no bytes went either way, and both were over within 2 s although the read
        // could have waited 20 s.
        EXPECT_EXIT(
            {
                catchStopSignals();
                SimulatedTnc tnc({.mode = TncBehaviour::Mode::Silent});
                OpenDevice device(tnc);
                std::thread signaller;
                if (before) {
                    ::raise(SIGTERM);
                } else {
                    // The signal has to come from another thread, since this one is then inside
                    // the read.
                    signaller = std::thread([] {
                        std::this_thread::sleep_for(100ms);
                        ::kill(::getpid(), SIGTERM);
                    });
                }
                const auto start = steady_clock::now();
                const TncRead read = device.line().read(TncLine::Clock::now() + 20s);
                const TncSent sent = device.line().send("DAY\r");
                const bool quick = steady_clock::now() - start < 2s;
                if (signaller.joinable()) {
                    // Only the case with the signal during the wait starts the thread, and joining
                    // one that was never started would throw.
                    signaller.join();
                }
                const bool sentNothing = tnc.received().empty();
                std::_Exit(
                    read.stopped && read.bytes.empty() && sent.stopped && quick && sentNothing ? 0
                                                                                               : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(TncLinePosixTest, SetsTheSpeedsOfTheProbe) {
    SimulatedTnc tnc;
    OpenDevice device(tnc);
    // The speed is read only after the loop, so the check for B38400 needs 38400 to stay the last
    // of kProbedSpeeds.
    for (const int speed : kProbedSpeeds) {
        EXPECT_TRUE(device.line().setSpeed(speed)) << speed;
    }
    EXPECT_EQ(::cfgetospeed(&static_cast<const termios&>(tnc.settings())), B38400);
    const Result<void> unknown = device.line().setSpeed(115);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.failure().text(), "no such speed: 115");
}

TEST(TncLinePosixTest, ADeviceThatTakesNoBytesFailsWithinTheBound) {
    // Output stopped, as flow control stops it: the device takes nothing.
    int master = -1;
    int slave = -1;
    // A bare pseudo-terminal replaces the simulated TNC here, so that nothing reads the far end.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::array<char, 128> name{};
    ASSERT_EQ(::ttyname_r(slave, name.data(), name.size()), 0);
    OpenDevice device(std::string(name.data()));
    // Output is suspended on the terminal itself, so it also stops the descriptor that the device
    // opened for itself by name.
    ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
    const auto start = steady_clock::now();
    const TncSent sent = device.line().send("DAY\r");
    const auto took = steady_clock::now() - start;
    EXPECT_FALSE(sent.stopped);
    ASSERT_TRUE(sent.failure.has_value());
    EXPECT_EQ(sent.failure->text(),
              "the device does not take the bytes within 2 s: check the adapter");
    // The lower limit shows that the send kept trying for the whole bound, less 10 ms of slack,
    // and did not give up at the first refusal.
    EXPECT_GE(took, kWriteBound - 10ms);
    ::tcflow(slave, TCOON);
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace morvik::send
