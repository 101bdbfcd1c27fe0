// The system for morvik-send on POSIX: the file, the environment, the
// realtime clock and its absolute waits, and the serial device.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "command_file/command_file_format.h"
#include "send/send_system.h"
#include "send/serial_line_posix.h"

namespace morvik::send {

namespace {

// The signal that asked the program to stop, 0 before one has.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signalNumber) {
    stopSignal = signalNumber;
}

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// More than any command file morvik writes.
constexpr std::size_t kLargestCommandFile = std::size_t{64} * 1024;

class PosixSendSystem final : public PlatformSendSystem {
  public:
    // A signal to stop interrupts the wait (no SA_RESTART), so that the
    // device is released and closed properly before the program ends.
    PosixSendSystem() {
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        sigemptyset(&action.sa_mask);
        for (const int signalNumber : kStopSignals) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
    ~PosixSendSystem() override = default;
    PosixSendSystem(const PosixSendSystem&) = delete;
    PosixSendSystem& operator=(const PosixSendSystem&) = delete;

    Result<std::string> readCommandFile() override {
        const int fd = ::open(kCommandFileName, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            return SendFailure{std::strerror(error),
                               error == ENOENT ? std::string(kNoCommandFileRemedy) : ""};
        }
        std::string bytes;
        std::array<char, 4096> buffer{};
        while (bytes.size() <= kLargestCommandFile) {
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                const int error = errno;
                ::close(fd);
                return SendFailure{std::strerror(error), {}};
            }
            if (count == 0) {
                break;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
        }
        ::close(fd);
        // An oversized file is read only far enough to be refused.
        return bytes;
    }

    std::optional<std::string> variable(const std::string& name) override {
        const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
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

    // An absolute wait on the realtime clock: it ends at the moment the
    // system clock reads, even when the clock is set meanwhile.
    bool sleepUntil(Instant moment) override {
        using namespace std::chrono;
        const auto since = duration_cast<nanoseconds>(moment.time_since_epoch()).count();
        timespec until{};
        until.tv_sec = static_cast<time_t>(since / 1'000'000'000);
        until.tv_nsec = static_cast<long>(since % 1'000'000'000);
        if (until.tv_nsec < 0) {
            until.tv_sec -= 1;
            until.tv_nsec += 1'000'000'000;
        }
        while (stopSignal == 0 &&
               ::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        waitStopped_ = stopSignal != 0;
        return !waitStopped_;
    }

    // Only a stop that ended the wait ends the program by its signal: a line
    // already sent is reported and ends it normally.
    void endAsStopped() override {
        if (waitStopped_) {
            std::signal(stopSignal, SIG_DFL);
            std::raise(stopSignal);
        }
    }

    [[nodiscard]] std::string portOf(int comNumber) const override {
        return "/dev/ttyS" + std::to_string(comNumber - 1);
    }

    Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                 const LineSettings& settings) override {
        return openSerialLine(path, settings);
    }

  private:
    bool waitStopped_ = false;
};

}  // namespace

std::unique_ptr<PlatformSendSystem> makeSendSystem() {
    return std::make_unique<PosixSendSystem>();
}

}  // namespace morvik::send
