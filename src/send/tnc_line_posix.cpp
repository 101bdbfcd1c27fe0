/*
 * Carries the conversation with the TNC over a descriptor: send waits for room, writes and then
 * waits for the output to leave, read waits once for input up to a deadline, and setSpeed changes
 * the baud rate and reads it back. A signal that interrupts send or read is reported as stopped,
 * apart from a failure, so the caller can tell the two. Nothing is kept between calls except the
 * descriptor.
 */
#include "send/tnc_line_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace morvik::send {

namespace {

// Returns false for a speed outside the list and leaves code as it was, so the caller can refuse
// it instead of falling back to another speed.
bool speedCode(int baud, speed_t& code) {
    switch (baud) {
        case 300:
            code = B300;
            return true;
        case 1200:
            code = B1200;
            return true;
        case 2400:
            code = B2400;
            return true;
        case 4800:
            code = B4800;
            return true;
        case 9600:
            code = B9600;
            return true;
        case 19200:
            code = B19200;
            return true;
        case 38400:
            code = B38400;
            return true;
        default:
            return false;
    }
}

// Milliseconds from now to the deadline, for poll: 0 once it has passed.
int pollTime(TncLine::Clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left gives 1 and not 0: poll would otherwise return at once, just
    // before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - TncLine::Clock::now());
    // The cap keeps the count within an int: with 90 s left, one poll waits 60 s at most.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

class PosixTncLine final : public TncLine {
  public:
    explicit PosixTncLine(int fd) : fd_(fd) {}

    TncSent send(std::string_view bytes) override {
        TncSent sent;
        const auto fail = [&sent](std::string reason, std::string remedy) {
            sent.failure = SendFailure{std::move(reason), std::move(remedy)};
            return sent;
        };
        // One deadline covers both the writing and the emptying of the queue: if writing takes 1.5
        // s, 0.5 s remains for the queue.
        const Clock::time_point end = Clock::now() + kTncWriteBound;
        while (!bytes.empty()) {
            pollfd wait{fd_, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, pollTime(end));
            if (ready < 0 && errno == EINTR) {
                // An interrupted call is not retried but ends the send as stopped; bytes written
                // before it may already be on their way.
                sent.stopped = true;
                return sent;
            }
            if (ready < 0) {
                return fail(std::strerror(errno), "");
            }
            if (ready == 0) {
                return fail("the device does not take the bytes within " +
                                std::to_string(kTncWriteBound.count()) + " s",
                            "check the adapter");
            }
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR) {
                sent.stopped = true;
                return sent;
            }
            if (count < 0 && errno != EAGAIN) {
                return fail(std::strerror(errno), "");
            }
            // The device may take only part, so the rest goes round again. EAGAIN arrives here as
            // -1 and removes nothing, which leads back to poll.
            bytes.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        }
        // The driver's queue empties within the bound, or the device does not
        // send; what is left then in the adapter's own buffer takes a few
        // characters' time, for tcdrain.
        int queued = 0;
        // Polled every 2 ms because tcdrain has no time limit of its own. If the driver cannot
        // report its queue, the loop ends and tcdrain alone does the waiting.
        while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
            if (Clock::now() >= end) {
                return fail("the device does not send the bytes within " +
                                std::to_string(kTncWriteBound.count()) + " s",
                            "check the adapter");
            }
            const timespec pause{0, 2'000'000};
            if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
                sent.stopped = true;
                return sent;
            }
        }
        if (::tcdrain(fd_) != 0) {
            if (errno == EINTR) {
                sent.stopped = true;
                return sent;
            }
            return fail(std::strerror(errno), "");
        }
        return sent;
    }

    TncRead read(Clock::time_point deadline) override {
        TncRead got;
        pollfd wait{fd_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, pollTime(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                got.stopped = true;
            } else {
                got.failure = SendFailure{std::strerror(errno), ""};
            }
            return got;
        }
        // Nothing came in time: the result has no bytes, no failure and stopped unset.
        if (ready == 0) {
            return got;
        }
        std::array<char, 512> buffer{};
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            got.stopped = true;
        } else if (count < 0 && errno != EAGAIN) {
            got.failure = SendFailure{std::strerror(errno), ""};
        } else if (count == 0 || (wait.revents & (POLLHUP | POLLERR)) != 0) {
            if (count <= 0) {
                got.failure = SendFailure{"the device hung up", "check the adapter"};
            }
        }
        if (count > 0) {
            got.bytes.assign(buffer.data(), static_cast<std::size_t>(count));
        }
        return got;
    }

    // Drops only what was received and not yet read; output still waiting to be sent is untouched.
    void discardInput() override { ::tcflush(fd_, TCIFLUSH); }

    Clock::time_point now() override { return Clock::now(); }

    Result<void> setSpeed(int baud) override {
        speed_t code = B0;
        termios mode{};
        if (!speedCode(baud, code)) {
            return SendFailure{"no such speed: " + std::to_string(baud), ""};
        }
        if (::tcgetattr(fd_, &mode) != 0) {
            return SendFailure{std::strerror(errno), ""};
        }
        ::cfsetispeed(&mode, code);
        ::cfsetospeed(&mode, code);
        termios got{};
        // tcsetattr succeeds when it could make any of the changes, so only the settings read back
        // show whether the speed was taken.
        if (::tcsetattr(fd_, TCSANOW, &mode) != 0 || ::tcgetattr(fd_, &got) != 0) {
            return SendFailure{std::strerror(errno), ""};
        }
        if (::cfgetospeed(&got) != code) {
            return SendFailure{"the device does not take " + std::to_string(baud) + " baud", ""};
        }
        return {};
    }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<TncLine> makeTncLine(int fd) {
    return std::make_unique<PosixTncLine>(fd);
}

}  // namespace morvik::send
