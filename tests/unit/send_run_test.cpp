#include "send/send_run.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "send/send_timing.h"
#include "support/transcripts.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

// A system whose clock moves only when waited on, whose local time is an
// hour ahead of UTC, and whose device records what it is handed.
struct FakeSendSystem : CommandFileSource, Environment, SendClock, SerialDevices {
    struct Line : SerialLine {
        explicit Line(FakeSendSystem& system) : system_(system) {}
        Result<void> write(std::string_view bytes) override {
            system_.written += bytes;
            system_.writtenAt = system_.clock;
            return failureOf(system_.writeFailure);
        }
        Result<void> drain() override {
            ++system_.drains;
            return failureOf(system_.drainFailure);
        }
        [[nodiscard]] std::string settingsNote() const override { return system_.note; }
        FakeSendSystem& system_;
    };

    Result<std::string> file{
        std::string(": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM2: 1200,E,7,1 > NUL\r\n"
                    "ECHO \b\b\b\b\bDAY 960307140538 > COM2:\r\n")};
    std::map<std::string, std::string> variables;
    Instant clock;
    std::vector<Instant> sleeps;
    std::vector<std::string> opened;
    std::optional<LineSettings> openedWith;
    SendFailure openFailure;
    SendFailure writeFailure;
    SendFailure drainFailure;
    std::string note;
    std::string written;
    std::optional<Instant> writtenAt;
    int drains = 0;
    bool stopped = false;  // a signal to stop ends the wait

    // A failure whose reason is empty is none.
    static Result<void> failureOf(const SendFailure& failure) {
        return failure.reason.empty() ? Result<void>() : Result<void>(failure);
    }

    SendSystem parts() { return {*this, *this, *this, *this}; }
    Result<std::string> readCommandFile() override { return file; }
    std::optional<std::string> variable(const std::string& name) override {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    }
    Instant now() override { return clock; }
    Instant instantOf(LocalSeconds time) override { return Instant(time.time_since_epoch() - 1h); }
    bool sleepUntil(Instant moment) override {
        sleeps.push_back(moment);
        if (stopped) {
            return false;
        }
        clock = std::max(clock, moment);
        return true;
    }
    [[nodiscard]] std::string portOf(int comNumber) const override {
        return "/dev/ttyS" + std::to_string(comNumber - 1);
    }
    Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                 const LineSettings& settings) override {
        opened.push_back(path);
        openedWith = settings;
        if (!openFailure.reason.empty()) {
            return openFailure;
        }
        return std::unique_ptr<SerialLine>(std::make_unique<Line>(*this));
    }
};

// 14:05:38 local on 7 March 1996, the worked example's stamp: 13:05:38 UTC.
constexpr Instant kTarget = sys_days(std::chrono::year(1996) / 3 / 7) + 13h + 5min + 38s;
constexpr auto kLineTime1200E71 = 183333us;

SendOutcome run(FakeSendSystem& system, std::vector<std::string_view> arguments = {}) {
    return runSend(arguments, system.parts());
}

TEST(SendRunTest, WaitsSoThatTheCarriageReturnArrivesAtTheStampsMoment) {
    FakeSendSystem system;
    system.clock = kTarget - 1500ms;
    const SendOutcome outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kSent);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538, last byte handed over "
              "183.3 ms before 14:05:38 (the line takes 183.3 ms to its CR)\n");
    EXPECT_EQ(system.opened, std::vector<std::string>{"/dev/ttyS1"});
    EXPECT_EQ(system.openedWith, (LineSettings{1200, Parity::Even, 7, 1}));
    EXPECT_EQ(system.sleeps, std::vector<Instant>{kTarget - kLineTime1200E71});
    EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");
    EXPECT_EQ(system.writtenAt, kTarget - kLineTime1200E71);
    EXPECT_EQ(system.drains, 1);
    EXPECT_TRUE(outcome.sent);
}

TEST(SendRunTest, LateByTenSecondsAtMostIsSentAtOnceAndSaysSo) {
    struct Case {
        std::chrono::milliseconds late;
        const char* offset;
    };
    // Within the line time before the moment is late too: the CR cannot
    // arrive on time any more.
    for (const Case& c : {Case{-100ms, "100.0 ms before"}, Case{0ms, "0.0 ms after"},
                          Case{5000ms, "5.000 s after"}, Case{10000ms, "10.000 s after"}}) {
        FakeSendSystem system;
        system.clock = kTarget + c.late;
        const SendOutcome outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kSent) << c.offset;
        EXPECT_EQ(outcome.out,
                  "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538 late, "
                  "last byte handed over " +
                      std::string(c.offset) + " 14:05:38 (the line takes 183.3 ms to its CR)\n");
        EXPECT_TRUE(system.sleeps.empty());
        EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");
    }
}

TEST(SendRunTest, StaleOrFutureStampsAreRefusedAndNothingOpened) {
    struct Case {
        std::chrono::milliseconds fromTarget;
        const char* message;
    };
    const Case cases[] = {
        {10001ms, "morvik-send: MORVIK.BAT is 10 seconds old: run morvik again\n"},
        {190s, "morvik-send: MORVIK.BAT is 3 minutes old: run morvik again\n"},
        {std::chrono::hours(24 * 400),
         "morvik-send: MORVIK.BAT is 400 days old: run morvik again\n"},
        {-10001ms,
         "morvik-send: MORVIK.BAT's stamp lies 10 seconds ahead of this computer's clock: check "
         "the clock and the time zone (TZ); nothing sent\n"},
        {-1h,
         "morvik-send: MORVIK.BAT's stamp lies 1 hour ahead of this computer's clock: check the "
         "clock and the time zone (TZ); nothing sent\n"},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.clock = kTarget + c.fromTarget;
        const SendOutcome outcome = run(system);
        EXPECT_EQ(outcome.exitStatus, kRefused) << c.message;
        EXPECT_EQ(outcome.err, c.message);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(system.opened.empty()) << c.message;
    }
}

TEST(SendRunTest, ForceSendsAStaleStampButNoFutureOne) {
    FakeSendSystem system;
    system.clock = kTarget + 190s;
    const SendOutcome outcome = run(system, {"--force"});
    EXPECT_EQ(outcome.exitStatus, kSent);
    EXPECT_EQ(outcome.out,
              "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538 late, "
              "last byte handed over 3 minutes after 14:05:38 (the line takes "
              "183.3 ms to its CR)\n");
    EXPECT_EQ(system.written, "\b\b\b\b\bDAY 960307140538\r\n");

    FakeSendSystem ahead;
    ahead.clock = kTarget - 11s;
    EXPECT_EQ(run(ahead, {"--force"}).exitStatus, kRefused);
    EXPECT_TRUE(ahead.opened.empty());
}

TEST(SendRunTest, DeviceFromTheArgumentThenTheVariableThenTheSerialPortsName) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::map<std::string, std::string> variables;
        const char* device;
    };
    const Case cases[] = {
        {{}, {}, "/dev/ttyS1"},
        {{}, {{"MORVIK_COM2", "/dev/ttyUSB0"}}, "/dev/ttyUSB0"},
        {{}, {{"MORVIK_COM2", ""}}, "/dev/ttyS1"},
        {{}, {{"MORVIK_COM1", "/dev/ttyUSB0"}}, "/dev/ttyS1"},
        {{"/dev/ttyACM0"}, {{"MORVIK_COM2", "/dev/ttyUSB0"}}, "/dev/ttyACM0"},
        {{"--force", "--", "-odd"}, {}, "-odd"},
    };
    for (const Case& c : cases) {
        FakeSendSystem system;
        system.clock = kTarget - 1s;
        system.variables = c.variables;
        const SendOutcome outcome = run(system, c.arguments);
        EXPECT_EQ(outcome.exitStatus, kSent) << c.device << outcome.err;
        EXPECT_EQ(system.opened, std::vector<std::string>{c.device});
    }
    FakeSendSystem com9;
    com9.file = std::string(
        ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM9: 9600,N,8,1 > NUL\r\n"
        "ECHO \b\b\b\b\bDAY 960307140538 > COM9:\r\n");
    com9.clock = kTarget - 1s;
    run(com9);
    EXPECT_EQ(com9.opened, std::vector<std::string>{"/dev/ttyS8"});
}

TEST(SendRunTest, DryRunSaysWhatAndWhenAndOpensNothing) {
    FakeSendSystem system;
    system.clock = kTarget - 2s;
    const SendOutcome onTime = run(system, {"--dry-run", "/dev/ttyUSB0"});
    EXPECT_EQ(onTime.exitStatus, kSent);
    EXPECT_FALSE(onTime.sent);
    EXPECT_EQ(onTime.out,
              "morvik-send: /dev/ttyUSB0 1200,E,7,1: would send DAY 960307140538 "
              "183.3 ms before 14:05:38 (the line takes 183.3 ms to its CR)\n");
    system.clock = kTarget + 4s;
    const SendOutcome late = run(system, {"--dry-run"});
    EXPECT_EQ(late.out,
              "morvik-send: /dev/ttyS1 1200,E,7,1: would send DAY 960307140538 at "
              "once, 4.000 s after 14:05:38, late (the line takes 183.3 ms to its CR)\n");
    system.clock = kTarget + 1h;
    EXPECT_EQ(run(system, {"--dry-run"}).exitStatus, kRefused);
    EXPECT_TRUE(system.opened.empty());
    EXPECT_TRUE(system.sleeps.empty());
    EXPECT_EQ(system.written, "");
}

TEST(SendRunTest, FailuresOfTheFileAndTheDeviceGiveStatus1WithTheReason) {
    FakeSendSystem missing;
    missing.file = SendFailure{"No such file or directory", std::string(kNoCommandFileRemedy)};
    EXPECT_EQ(run(missing).err,
              "morvik-send: MORVIK.BAT: No such file or directory: run morvik in this "
              "directory first\n");
    EXPECT_EQ(run(missing).exitStatus, kFailed);
    FakeSendSystem unreadable;
    unreadable.file = SendFailure{"Is a directory", {}};
    EXPECT_EQ(run(unreadable).err, "morvik-send: MORVIK.BAT: Is a directory\n");

    FakeSendSystem closed;
    closed.clock = kTarget - 1s;
    closed.openFailure = {"Permission denied", "add yourself to the dialout group"};
    const SendOutcome notOpened = run(closed);
    EXPECT_EQ(notOpened.exitStatus, kFailed);
    EXPECT_EQ(notOpened.err,
              "morvik-send: /dev/ttyS1: Permission denied: add yourself to the "
              "dialout group; nothing sent\n");
    EXPECT_TRUE(closed.sleeps.empty());

    FakeSendSystem broken;
    broken.clock = kTarget - 1s;
    broken.writeFailure = {"Input/output error", {}};
    const SendOutcome notWritten = run(broken);
    EXPECT_EQ(notWritten.exitStatus, kFailed);
    EXPECT_EQ(notWritten.err, "morvik-send: /dev/ttyS1: Input/output error\n");
    EXPECT_EQ(broken.drains, 0);
    FakeSendSystem stuck;
    stuck.clock = kTarget - 1s;
    stuck.drainFailure = {"Input/output error", {}};
    EXPECT_EQ(run(stuck).exitStatus, kFailed);
    EXPECT_EQ(notWritten.out, "");
}

TEST(SendRunTest, AStopDuringTheWaitSendsNothing) {
    FakeSendSystem system;
    system.clock = kTarget - 1s;
    system.stopped = true;
    const SendOutcome outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kFailed);
    EXPECT_EQ(outcome.err, "morvik-send: stopped before the moment; nothing sent\n");
    EXPECT_EQ(system.opened.size(), 1U);
    EXPECT_EQ(system.written, "");
    EXPECT_FALSE(outcome.sent);
}

TEST(SendRunTest, RefusedFileGivesStatus2NamingTheLine) {
    FakeSendSystem system;
    system.file = std::string(
        ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM2: 1200,E,7,0 > NUL\r\n"
        "ECHO \b\b\b\b\bDAY 960307140538 > COM2:\r\n");
    const SendOutcome outcome = run(system);
    EXPECT_EQ(outcome.exitStatus, kRefused);
    EXPECT_EQ(outcome.err,
              "morvik-send: MORVIK.BAT line 3: stop bits \"0\" is not 1 or 2; nothing sent\n");
    EXPECT_TRUE(system.opened.empty());
}

TEST(SendRunTest, SettingsTheDeviceDidNotTakeAreNamed) {
    FakeSendSystem system;
    system.clock = kTarget - 1s;
    system.note = "the device reports 8,N";
    EXPECT_EQ(run(system).out,
              "morvik-send: /dev/ttyS1 1200,E,7,1: sent DAY 960307140538, last byte handed over "
              "183.3 ms before 14:05:38; the device reports 8,N (the line takes 183.3 ms to its "
              "CR)\n");
}

TEST(SendRunTest, OptionsHelpVersionAndUsageErrors) {
    FakeSendSystem system;
    const SendOutcome help = run(system, {"--dry-run", "--help"});
    EXPECT_EQ(help.exitStatus, kSent);
    EXPECT_TRUE(help.out.starts_with("Usage: morvik-send [--dry-run] [--force] [DEVICE]\n"));
    EXPECT_TRUE(help.out.ends_with(test::helpEnd(MORVIK_MAINTAINER))) << help.out;
    EXPECT_EQ(run(system, {"--version"}).out,
              test::versionNotice("morvik-send", MORVIK_VERSION_TEXT));
    // The switches Windows users type give the same help.
    for (const std::string_view windowsHelp : {"/?", "-?"}) {
        const SendOutcome outcome = run(system, {windowsHelp});
        EXPECT_EQ(outcome.exitStatus, kSent) << windowsHelp;
        EXPECT_EQ(outcome.out, help.out) << windowsHelp;
    }
    struct Case {
        std::vector<std::string_view> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"-n"}, "morvik-send: unknown option \"-n\"; see morvik-send --help\n"},
        {{"--dry"}, "morvik-send: unknown option \"--dry\"; see morvik-send --help\n"},
        {{"/dev/a", "/dev/b"}, "morvik-send: one DEVICE at most; see morvik-send --help\n"},
        {{""}, "morvik-send: an empty DEVICE; see morvik-send --help\n"},
    };
    for (const Case& c : cases) {
        const SendOutcome outcome = run(system, c.arguments);
        EXPECT_EQ(outcome.exitStatus, kRefused) << c.message;
        EXPECT_EQ(outcome.err, c.message);
    }
    EXPECT_TRUE(system.opened.empty());
}

TEST(StampLocalTimeTest, CarriesAndTakesTheNearestCentury) {
    using std::chrono::local_days;
    struct Case {
        const char* stamp;
        int referenceYear;
        LocalSeconds expected;
    };
    const Case cases[] = {
        {"960307140538", 2026, local_days(std::chrono::year(1996) / 3 / 7) + 14h + 5min + 38s},
        {"960307140560", 2026, local_days(std::chrono::year(1996) / 3 / 7) + 14h + 6min},
        {"991231240001", 2026, local_days(std::chrono::year(2000) / 1 / 1) + 1s},
        {"001231235960", 1999, local_days(std::chrono::year(2001) / 1 / 1)},
        {"261223225900", 2026, local_days(std::chrono::year(2026) / 12 / 23) + 22h + 59min},
        {"000101000000", 2099, local_days(std::chrono::year(2100) / 1 / 1)},
        {"990101000000", 2100, local_days(std::chrono::year(2099) / 1 / 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stampLocalTime(c.stamp, c.referenceYear), c.expected) << c.stamp;
    }
    EXPECT_EQ(timeOfDayText(stampLocalTime("960307140560", 2026)), "14:06:00");
}

}  // namespace
}  // namespace morvik::send
