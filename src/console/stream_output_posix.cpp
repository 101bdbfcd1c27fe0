#include "console/stream_output_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace morvik {

namespace {

constexpr std::size_t kBufferLimit = 4096;
// How long a descriptor that would block may take to take bytes again.
constexpr int kStallMilliseconds = 2000;
// How often in a row it may refuse bytes although poll says it takes them.
constexpr int kFruitlessTries = 100;

}  // namespace

StreamOutput::~StreamOutput() {
    flush();
    if (owned_) {
        ::close(fd_);
    }
}

void StreamOutput::put(std::string_view bytes) {
    if (broken_) {
        return;
    }
    buffer_ += bytes;
    if (buffer_.size() >= kBufferLimit) {
        flush();
    }
}

void StreamOutput::flush() {
    std::size_t done = 0;
    int fruitless = 0;
    while (!broken_ && done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            fruitless = 0;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd_, POLLOUT, 0};
            if (++fruitless > kFruitlessTries || ::poll(&ready, 1, kStallMilliseconds) <= 0) {
                broken_ = true;
            }
        } else {
            broken_ = true;
        }
    }
    buffer_.clear();
}

}  // namespace morvik
