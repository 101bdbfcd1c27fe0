// A system for morvik-send's run whose clock moves only when waited on or
// written to, whose local time is an hour ahead of UTC, whose device records
// what it is handed and whose TNC echoes and prompts (or answers as told, or
// keeps a clock of its own), and whose TNCCLOCK.LOG is a string.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/clock_stamp.h"
#include "send/send_run.h"
#include "send/send_system.h"
#include "send/send_timing.h"
#include "support/scripted_tnc_line.h"

namespace morvik::send {

using namespace std::chrono_literals;

// The line time of the fake's file, 1200,E,7,1, to the CR.
inline constexpr auto kLineTime1200E71 = 183333us;

struct FakeSendSystem : CommandFileSource, Environment, SendClock, SerialDevices, ClockLogFile {
    struct Line : SerialLine {
        explicit Line(FakeSendSystem& system) : system_(system) {}
        Result<std::optional<Instant>> write(std::string_view bytes, Instant latest) override {
            system_.writeDeadlines.push_back(latest);
            system_.urgentInWrite = system_.urgent;
            system_.clock += system_.writeTakes;
            if (system_.refusals > 0) {
                --system_.refusals;
                system_.clock = std::max(system_.clock, latest + 1ms);
                return std::optional<Instant>();
            }
            if (system_.stopInWrite) {
                system_.stopped = true;
                return SendFailure{"stopped", {}};
            }
            system_.written += bytes;
            system_.writtenAt = system_.clock;
            if (system_.tncOffset && bytes.find("DAY ") != std::string_view::npos) {
                // The TNC takes the stamp at the CR, its tick restarting.
                const auto stamp = bytes.substr(bytes.find("DAY ") + 4, 12);
                const auto reached = system_.localNow() + kLineTime1200E71;
                system_.tncOffset = clockStampTime(stamp, 1996) - reached;
            }
            // What the TNC answers to the line comes after it.
            [[maybe_unused]] const TncSent heard = system_.tnc.send(bytes);
            if (!system_.writeFailure.reason.empty()) {
                return system_.writeFailure;
            }
            // Held up once the device had the bytes: no later hand-over.
            system_.clock += system_.heldAfterWrite;
            return std::optional<Instant>(system_.writtenAt);
        }
        Result<void> drain() override {
            ++system_.drains;
            system_.clock += system_.drainTakes;
            system_.urgentInDrain = system_.urgent;
            return failureOf(system_.drainFailure);
        }
        [[nodiscard]] std::string settingsNote() const override { return system_.note; }
        TncLine& conversation() override { return system_.tnc; }
        FakeSendSystem& system_;
    };

    Result<CommandFile> file{
        CommandFile{std::string(": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM2: 1200,E,7,1 > NUL\r\n"
                                "ECHO \b\b\b\b\bDAY 960307140538 > COM2:\r\n"),
                    std::nullopt,
                    std::nullopt,
                    {}}};
    std::map<std::string, std::string> variables;
    Instant clock;
    std::vector<Instant> sleeps;
    std::vector<Instant> writeDeadlines;
    std::vector<std::string> opened;
    std::vector<std::string> checked;
    std::optional<LineSettings> openedWith;
    SendFailure checkFailure;
    SendFailure openFailure;
    SendFailure writeFailure;
    SendFailure drainFailure;
    ClockSync sync{ClockSync::State::Synchronized, 2ms, {}};
    ClockRemedies remedyWords{
        "start its time service (chrony, ntpd, systemd-timesyncd) and let it synchronize",
        "check the clock and the time zone (TZ)"};
    std::string note;
    std::string ownTerminalPath;  // a device that is the program's own terminal
    std::string ownTerminalIs = "morvik-send's controlling terminal";
    std::optional<std::string> clockLog;  // TNCCLOCK.LOG: nothing when there is none
    SendFailure logReadFailure;
    SendFailure logWriteFailure;
    std::string written;
    std::optional<Instant> writtenAt;
    int drains = 0;
    bool stopped = false;                  // a signal to stop ends the wait
    bool stopInWrite = false;              // a signal to stop comes while the line is written
    int refusals = 0;                      // writes the device takes nothing of
    std::chrono::nanoseconds oversleep{};  // how late the first wait ends
    std::chrono::nanoseconds writeTakes{};
    std::optional<Instant> summerEnds;          // the zone's summer time (UTC+02:00) ends then
    std::chrono::nanoseconds heldAfterWrite{};  // the process waits for a processor
    std::chrono::nanoseconds drainTakes{};      // after the write: the device holds the line
    bool urgent = false;
    bool urgentInWait = false;   // urgent during the last wait for the moment
    bool urgentInWrite = false;  // urgent during the last write
    bool urgentInDrain = false;  // urgent during the last drain
    // The TNC echoes a line and prompts; asked for its clock, it reads the
    // PC's local time, or what `tncClock` says (nothing when it is empty).
    std::optional<std::string> tncClock;
    // A TNC with a clock of its own, this far from the PC's, that ticks in
    // whole seconds: its clock, the PC's (now()) and the line's run on
    // together, and it takes a DAY line's stamp at the CR.
    std::optional<std::chrono::nanoseconds> tncOffset;
    std::chrono::local_time<std::chrono::nanoseconds> localNow() {
        return std::chrono::local_time<std::chrono::nanoseconds>(now().time_since_epoch() + 1h);
    }
    test::ScriptedTncLine tnc{
        [this](std::string_view sent, int speed) {
            if (sent == "DAY\r" && tncOffset) {
                // Read at the CR, answered in the characters' time at 1200 baud.
                const auto reads =
                    std::chrono::floor<std::chrono::seconds>(localNow() + 33ms + *tncOffset);
                const std::string stamp = clockStampText(reads);
                return std::vector<test::TncChunk>{
                    {33ms + 34 * 8ms, "DAY\r\n" + stamp.substr(2, 2) + "/" + stamp.substr(4, 2) +
                                          "/19" + stamp.substr(0, 2) + " " + timeOfDayText(reads) +
                                          "\r\ncmd:"}};
            }
            if (sent == "DAY\r" && tncClock && tncClock->empty()) {
                return std::vector<test::TncChunk>{};
            }
            if (sent == "DAY\r") {
                const std::string stamp = clockStampText(LocalSeconds(
                    std::chrono::floor<std::chrono::seconds>(clock.time_since_epoch()) + 1h));
                return std::vector<test::TncChunk>{
                    {20ms, tncClock.value_or(stamp.substr(2, 2) + "/" + stamp.substr(4, 2) + "/19" +
                                             stamp.substr(0, 2) + " " +
                                             timeOfDayText(clockStampTime(stamp, 1996))) +
                               "\r\ncmd:"}};
            }
            return answer(sent, speed);
        },
        1200};
    std::function<std::vector<test::TncChunk>(std::string_view, int)> answer =
        [](std::string_view sent, int /*speed*/) {
            return std::vector<test::TncChunk>{
                {20ms, std::string(sent.substr(5, sent.size() - 6)) + "\ncmd:"}};
        };

    // A failure whose reason is empty is none.
    static Result<void> failureOf(const SendFailure& failure) {
        return failure.reason.empty() ? Result<void>() : Result<void>(failure);
    }

    SendSystem parts() { return {*this, *this, *this, *this, *this}; }
    Result<CommandFile> readCommandFile() override { return file; }
    Result<std::optional<std::string>> readClockLog() override {
        if (!logReadFailure.reason.empty()) {
            return logReadFailure;
        }
        return clockLog;
    }
    Result<void> writeClockLog(std::string_view bytes) override {
        if (!logWriteFailure.reason.empty()) {
            return logWriteFailure;
        }
        clockLog = std::string(bytes);
        return {};
    }
    std::optional<std::string> variable(const std::string& name) override {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    }
    // The PC's clock, which the conversation with a TNC of its own moves on.
    Instant now() override { return clock + lineTime(); }
    Instant::duration lineTime() {
        return tncOffset ? std::chrono::duration_cast<Instant::duration>(
                               tnc.now() - TncLine::Clock::time_point{})
                         : Instant::duration{};
    }
    // UTC+01:00, or UTC+02:00 before `summerEnds` when it is set; a local
    // time the end of summer time repeats reads as the summer's instant.
    Instant instantOf(LocalSeconds time) override {
        const Instant summer(time.time_since_epoch() - 2h);
        if (summerEnds && summer < *summerEnds) {
            return summer;
        }
        return Instant(time.time_since_epoch() - 1h);
    }
    std::chrono::seconds utcOffsetAt(Instant moment) override {
        return summerEnds && moment < *summerEnds ? 2h : 1h;
    }
    void setUrgent(bool on) override { urgent = on; }
    bool sleepUntil(Instant moment) override {
        sleeps.push_back(moment);
        urgentInWait = urgent;
        if (stopped) {
            return false;
        }
        clock = std::max(clock, moment - lineTime()) + oversleep;
        oversleep = {};
        return true;
    }
    bool stopRequested() override { return stopped; }
    ClockSync clockSync() override { return sync; }
    [[nodiscard]] ClockRemedies remedies() const override { return remedyWords; }
    std::string ownTerminal(const std::string& path) override {
        return path == ownTerminalPath ? ownTerminalIs : "";
    }
    Result<void> checkLine(const std::string& path) override {
        checked.push_back(path);
        return failureOf(checkFailure);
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

}  // namespace morvik::send
