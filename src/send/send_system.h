// What morvik-send needs of the system, behind small interfaces injected
// into the run so that it can be tested without a file, a device or a
// clock: MORVIK.BAT, the environment, the clock and its waits, and the
// serial devices (serial/serial_line.h). Each platform gives them all in one PlatformSendSystem.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command_file/line_settings.h"
#include "failure/result.h"
#include "send/send_timing.h"
#include "serial/serial_line.h"

namespace morvik::send {

// The remedy a platform gives when there is no MORVIK.BAT to read.
inline constexpr std::string_view kNoCommandFileRemedy = "run morvik in this directory first";

// MORVIK.BAT as read, with the times that date it.
struct CommandFile {
    std::string bytes;  // of an oversized file, enough to refuse it
    // When it was last written: morvik writes it right after taking the
    // stamp. Nothing when the platform cannot tell.
    std::optional<Instant> modified;
    // When TNC.INI beside it was last written; nothing when there is none.
    std::optional<Instant> settingsModified;
    // Set when MORVIK.BAT is no regular file ("a FIFO", "a directory"): it
    // was not read, and is refused.
    std::string notRegular;
};

class CommandFileSource {
  public:
    virtual ~CommandFileSource() = default;
    // MORVIK.BAT in the current directory, opened without waiting for a
    // writer, or why it cannot be read.
    virtual Result<CommandFile> readCommandFile() = 0;
};

class Environment {
  public:
    virtual ~Environment() = default;
    // An environment variable, when set.
    virtual std::optional<std::string> variable(const std::string& name) = 0;
};

// What the kernel says of the system clock's synchronization.
struct ClockSync {
    enum class State { Synchronized, NotSynchronized, Unknown };
    State state = State::Unknown;
    // The kernel's estimate of the clock's error, when it gives one.
    std::optional<std::chrono::microseconds> estimatedError;
    // When Unknown: why, or what the platform can tell instead.
    std::string note;
};

// What a user does about the clock, in this platform's words: the ends of
// the refusals that --require-sync and a stamp far ahead give.
struct ClockRemedies {
    // For a clock not known to be synchronized: "start its time service
    // (chrony, ntpd, systemd-timesyncd) and let it synchronize".
    std::string_view sync;
    // For a stamp far ahead of the clock: "check the clock and the time
    // zone (TZ)".
    std::string_view zone;
    // For --require-sync where the system refuses to tell (its note says
    // why): "--require-sync cannot be met here; leave it out, ...". Empty:
    // `sync` serves.
    std::string_view unknown{};
};

class SendClock {
  public:
    virtual ~SendClock() = default;
    virtual Instant now() = 0;
    // The moment at which the local clock reads this time.
    virtual Instant instantOf(LocalSeconds time) = 0;
    // The local zone's offset from UTC at that moment (east positive).
    virtual std::chrono::seconds utcOffsetAt(Instant moment) = 0;
    // Returns at the moment, or at once when it has passed: true; false
    // when a signal to stop (Ctrl-C, a hang-up, a termination) came first.
    virtual bool sleepUntil(Instant moment) = 0;
    // Whether a signal to stop has come.
    virtual bool stopRequested() = 0;
    // For the wait for the moment and the write of the line: the process
    // runs ahead of ordinary work where the system lets it (real-time
    // priority), so that its wake-up is served on time on a busy machine.
    // Off again, it runs as it did before.
    virtual void setUrgent(bool urgent) = 0;
    virtual ClockSync clockSync() = 0;
    [[nodiscard]] virtual ClockRemedies remedies() const = 0;
};

// TNCCLOCK.LOG in the current directory, the measurements of the TNC's
// clock: read whole and replaced whole, so that a reader, a crash or a
// second run sees the old log or the new one, never part of one.
class ClockLogFile {
  public:
    virtual ~ClockLogFile() = default;
    // Its bytes; nothing when there is none.
    virtual Result<std::optional<std::string>> readClockLog() = 0;
    virtual Result<void> writeClockLog(std::string_view bytes) = 0;
};

// The parts of the system one run uses.
struct SendSystem {
    CommandFileSource& commandFile;
    Environment& environment;
    SendClock& clock;
    SerialDevices& devices;
    ClockLogFile& clockLog;
};

// A platform's system, all parts in one, with what only the end of the
// program needs.
class PlatformSendSystem : public CommandFileSource,
                           public Environment,
                           public SendClock,
                           public SerialDevices,
                           public ClockLogFile {
  public:
    SendSystem parts() { return {*this, *this, *this, *this, *this}; }
    // Through the platform's working directory (clock_log_file.cpp).
    Result<std::optional<std::string>> readClockLog() override;
    Result<void> writeClockLog(std::string_view bytes) override;
    // The process's environment, the same on every platform.
    std::optional<std::string> variable(const std::string& name) override {
        const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }
    // At the very end, once everything is closed, for a run that a signal
    // to stop ended: the program now ends by that signal, as it would have.
    virtual void endAsStopped() = 0;
};

// The real system of this platform.
std::unique_ptr<PlatformSendSystem> makeSendSystem();

}  // namespace morvik::send
