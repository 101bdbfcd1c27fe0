#include "console/stream_output_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace morvik {

namespace {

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
    if (buffer_.add(bytes)) {
        flush();
    }
}

void StreamOutput::flush() {
    int fruitless = 0;
    buffer_.writeOut([this, &fruitless](std::string_view bytes) -> std::size_t {
        for (;;) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written > 0) {
                fruitless = 0;
                return static_cast<std::size_t>(written);
            }
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{fd_, POLLOUT, 0};
                if (++fruitless > kFruitlessTries || ::poll(&ready, 1, kStallMilliseconds) <= 0) {
                    return 0;
                }
                continue;
            }
            return 0;
        }
    });
}

}  // namespace morvik
