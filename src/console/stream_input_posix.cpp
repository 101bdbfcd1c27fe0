#include "console/stream_input_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace morvik {

namespace {

using Clock = std::chrono::steady_clock;

int pollTimeout(std::chrono::milliseconds limit, Clock::time_point deadline) {
    if (limit < std::chrono::milliseconds::zero()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

BufferedInput::Block StreamInput::readBlock(std::span<unsigned char> buffer,
                                            std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {watched_, POLLIN, 0}}};
        const pollfd& ready = fds[0];
        const int polled = ::poll(fds.data(), watched_ >= 0 ? 2 : 1, pollTimeout(limit, deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled > 0 && (fds[1].revents & POLLIN) != 0 && onWatchedReady_) {
            onWatchedReady_();
            if (ready.revents == 0) {
                continue;
            }
        }
        if (polled == 0) {
            return {ByteRead::Kind::TimedOut};
        }
        if (polled < 0 || (ready.revents & POLLNVAL) != 0) {
            return {ByteRead::Kind::Ended};
        }
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count > 0) {
            return {ByteRead::Kind::Byte, static_cast<std::size_t>(count)};
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        // 0 is the end of a file or pipe; EIO is a terminal that hung up.
        return {ByteRead::Kind::Ended};
    }
}

}  // namespace morvik
