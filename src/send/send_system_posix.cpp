// The system for morvik-send on POSIX: the file and its times, the
// environment, the realtime clock, its absolute waits and its
// synchronization, and the serial device.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/timex.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "command_file/command_file_format.h"
#include "send/send_system.h"
#include "send/stop_signals_posix.h"
#include "serial/serial_line_posix.h"
#include "settings/settings_file_name.h"
#include "signals/ending_signals_posix.h"

namespace morvik::send {

namespace {

// The time slice asked for: a millisecond, a quarter of the usual, so the
// wake-up at the moment is served within it even with every CPU busy.
constexpr std::chrono::nanoseconds kShortSlice{1'000'000};

// More than any command file morvik writes.
constexpr std::size_t kLargestCommandFile = std::size_t{64} * 1024;

Instant modificationOf(const struct stat& status) {
    using namespace std::chrono;
    return Instant(duration_cast<system_clock::duration>(seconds(status.st_mtim.tv_sec) +
                                                         nanoseconds(status.st_mtim.tv_nsec)));
}

// What a file that is not a regular one is: "a FIFO".
std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

// The kernel's struct sched_attr, which the C library does not declare.
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

// SCHED_FLAG_RESET_ON_FORK: a child would not inherit the real-time policy.
constexpr std::uint64_t kResetOnFork = 0x01;

bool setScheduling(const SchedulingAttributes& attributes) {
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

// At normal priority, a short time slice (Linux 6.12 and later) lets the
// scheduler run the process soon after its timer fires even when every CPU
// is busy: measured with a busy loop on every CPU, the CR's p95 error went
// from 2.2 ms to 0.3 ms. Where the kernel does not take it, nothing changes.
void askForShortSlices() {
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
        attributes.sched_policy != SCHED_OTHER) {
        return;
    }
    // The nice value stays as it is.
    attributes.size = sizeof attributes;
    attributes.sched_runtime = static_cast<std::uint64_t>(kShortSlice.count());
    setScheduling(attributes);
}

// Real-time priority 1 (SCHED_FIFO), the lowest: above every ordinary
// process, below the kernel's own real-time threads. Root may take it, and
// so may a process whose RLIMIT_RTPRIO is 1 or more (a service with
// LimitRTPRIO=1). A process that runs at real-time priority already (a
// service with CPUSchedulingPolicy=fifo) keeps its own.
class RealTimePriority {
  public:
    void raise() {
        if (raised_ || ::syscall(SYS_sched_getattr, 0, &before_, sizeof before_, 0) != 0 ||
            before_.sched_policy != SCHED_OTHER) {
            return;
        }
        before_.size = sizeof before_;
        SchedulingAttributes fifo{};
        fifo.size = sizeof fifo;
        fifo.sched_policy = SCHED_FIFO;
        fifo.sched_flags = kResetOnFork;
        fifo.sched_priority = 1;
        raised_ = setScheduling(fifo);
    }
    // Back to what it was, the nice value and time slice with it.
    void lower() {
        if (raised_ && !setScheduling(before_)) {
            // The time slice is a wish; the ordinary policy is not.
            const sched_param ordinary{};
            ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
        }
        raised_ = false;
    }

  private:
    SchedulingAttributes before_{};
    bool raised_ = false;
};

timespec timespecOf(Instant moment) {
    using namespace std::chrono;
    const auto since = duration_cast<nanoseconds>(moment.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = static_cast<time_t>(since / 1'000'000'000);
    at.tv_nsec = static_cast<long>(since % 1'000'000'000);
    if (at.tv_nsec < 0) {
        at.tv_sec -= 1;
        at.tv_nsec += 1'000'000'000;
    }
    return at;
}

class PosixSendSystem final : public PlatformSendSystem {
  public:
    // systemd gives each run of a service an INVOCATION_ID.
    PosixSendSystem() : underSystemd_(variable("INVOCATION_ID").has_value()) {
        catchStopSignals();
        timer_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
        askForShortSlices();
    }
    ~PosixSendSystem() override {
        if (timer_ >= 0) {
            ::close(timer_);
        }
    }
    PosixSendSystem(const PosixSendSystem&) = delete;
    PosixSendSystem& operator=(const PosixSendSystem&) = delete;

    Result<CommandFile> readCommandFile() override {
        CommandFile file;
        // Looked at before it is opened: a FIFO is never opened at all.
        struct stat status {};
        if (::stat(kCommandFileName, &status) != 0) {
            return failureOf(errno);
        }
        file.notRegular = kindOf(status.st_mode);
        if (!file.notRegular.empty()) {
            return file;
        }
        const int fd = ::open(kCommandFileName, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return failureOf(errno);
        }
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            file.notRegular = kindOf(status.st_mode);
            ::close(fd);
            return file;
        }
        file.modified = modificationOf(status);
        std::array<char, 4096> buffer{};
        while (file.bytes.size() <= kLargestCommandFile) {
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR && stopSignal() == 0) {
                continue;
            }
            if (count < 0) {
                const int error = errno;
                ::close(fd);
                return failureOf(error);
            }
            if (count == 0) {
                break;
            }
            file.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        }
        ::close(fd);
        if (struct stat settings{}; ::stat(kSettingsFileName, &settings) == 0) {
            file.settingsModified = modificationOf(settings);
        }
        // An oversized file is read only far enough to be refused.
        return file;
    }

    Instant now() override { return std::chrono::system_clock::now(); }

    Instant instantOf(LocalSeconds time) override {
        using namespace std::chrono;
        const local_days day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss clock{time - day};
        std::tm fields{};
        fields.tm_year = static_cast<int>(date.year()) - 1900;
        fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
        fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
        fields.tm_hour = static_cast<int>(clock.hours().count());
        fields.tm_min = static_cast<int>(clock.minutes().count());
        fields.tm_sec = static_cast<int>(clock.seconds().count());
        fields.tm_isdst = -1;  // as the time zone has it on that day
        return system_clock::from_time_t(std::mktime(&fields));
    }

    std::chrono::seconds utcOffsetAt(Instant moment) override {
        const std::time_t seconds =
            std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
        std::tm fields{};
        if (::localtime_r(&seconds, &fields) == nullptr) {
            return {};
        }
        return std::chrono::seconds(fields.tm_gmtoff);
    }

    // An absolute wait on the realtime clock: it ends at the moment the
    // system clock reads, even when the clock is set meanwhile, or at once
    // when a stop comes.
    bool sleepUntil(Instant moment) override {
        itimerspec when{};
        when.it_value = timespecOf(moment);
        if (timer_ < 0 || ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
            return sleepWithoutTimer(moment);
        }
        while (stopSignal() == 0) {
            std::array<pollfd, 2> waits{{{timer_, POLLIN, 0}, {stopDescriptor(), POLLIN, 0}}};
            if (::poll(waits.data(), waits.size(), -1) > 0 && (waits[0].revents & POLLIN) != 0) {
                std::uint64_t expirations = 0;
                [[maybe_unused]] const ssize_t ignored =
                    ::read(timer_, &expirations, sizeof expirations);
                break;
            }
        }
        return stopSignal() == 0;
    }

    bool stopRequested() override { return stopSignal() != 0; }

    void setUrgent(bool urgent) override {
        if (urgent) {
            priority_.raise();
        } else {
            priority_.lower();
        }
    }

    ClockSync clockSync() override {
        timex state{};
        const int result = ::ntp_adjtime(&state);
        ClockSync sync;
        if (result < 0) {
            sync.note = std::string("the kernel does not tell (") + std::strerror(errno) + ")";
            return sync;
        }
        const bool synchronized = result != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
        sync.state =
            synchronized ? ClockSync::State::Synchronized : ClockSync::State::NotSynchronized;
        sync.estimatedError = std::chrono::microseconds(state.esterror);
        return sync;
    }

    [[nodiscard]] ClockRemedies remedies() const override {
        if (underSystemd_) {
            // The reader is the administrator of morvik-send.service.
            return {.sync =
                        "start its time service (chrony, ntpd, systemd-timesyncd) and let it "
                        "synchronize, and have the service wait for it "
                        "(systemd-time-wait-sync.service, chrony-wait.service); a station "
                        "without a network sets MORVIK_SEND_OPTIONS=--verify in "
                        "/etc/default/morvik",
                    .zone = "check the clock and the time zone (TZ)",
                    .unknown =
                        "--require-sync cannot be met here; leave it out "
                        "(MORVIK_SEND_OPTIONS=--verify in /etc/default/morvik), or allow "
                        "the clock query (no ProtectClock=)"};
        }
        return {.sync =
                    "start its time service (chrony, ntpd, systemd-timesyncd) and let it "
                    "synchronize",
                .zone = "check the clock and the time zone (TZ)",
                .unknown =
                    "--require-sync cannot be met here; leave it out, or under systemd allow the "
                    "clock query (no ProtectClock=)"};
    }

    // The program ends by the signal that stopped the run.
    void endAsStopped() override { endByStopRequest(); }

    std::string ownTerminal(const std::string& path) override { return ownTerminalOf(path); }

    Result<void> checkLine(const std::string& path) override { return checkSerialLine(path); }

    [[nodiscard]] std::string portOf(int comNumber) const override {
        return "/dev/ttyS" + std::to_string(comNumber - 1);
    }

    Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                 const LineSettings& settings) override {
        return openSerialLine(path, settings);
    }

  private:
    static SendFailure failureOf(int error) {
        return SendFailure{std::strerror(error),
                           error == ENOENT ? std::string(kNoCommandFileRemedy) : ""};
    }

    // Without a timer descriptor: clock_nanosleep, which a stop interrupts.
    static bool sleepWithoutTimer(Instant moment) {
        const timespec until = timespecOf(moment);
        while (stopSignal() == 0 &&
               ::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        return stopSignal() == 0;
    }

    const bool underSystemd_;  // run by morvik-send.service: its administrator reads
    int timer_ = -1;
    RealTimePriority priority_;
};

}  // namespace

std::unique_ptr<PlatformSendSystem> makeSendSystem() {
    return std::make_unique<PosixSendSystem>();
}

}  // namespace morvik::send
