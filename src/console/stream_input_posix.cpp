/*
 * Waits with poll for bytes on one descriptor and hands them out in blocks, while a second,
 * watched descriptor can break into the wait to run a callback. The answer to a cursor position
 * request comes in the same stream as the keys, so it is cut out and the bytes around it go to
 * kept_. readBlock empties kept_ before it reads the descriptor again, which keeps the keys in
 * order.
 */
#include "console/stream_input_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace morvik {

namespace {

using Clock = std::chrono::steady_clock;

// Worked out anew before each poll, so that interruptions and callbacks do not lengthen the wait;
// a negative limit waits without end.
int pollTimeout(std::chrono::milliseconds limit, Clock::time_point deadline) {
    if (limit < std::chrono::milliseconds::zero()) {
        return -1;
    }
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on 0. A deadline already past
    // gives 0, since poll takes a negative number as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// The first whole cursor position report in bytes: where it starts, how
// long it is, and what it says.
struct FoundReport {
    std::size_t at = 0;
    std::size_t length = 0;
    StreamInput::CursorReport report;
};

// In "a ESC[12;40R b" without the spaces, the report starts at 1, is 8 bytes long and says row 12,
// column 40. An arrow key, ESC [ A, fails at the A and the search goes on behind it; a report cut
// short at the end finds nothing yet.
std::optional<FoundReport> findReport(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::array<std::size_t, 2> numbers{};
        std::size_t which = 0;
        bool digits = false;
        for (std::size_t i = at + 2; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                numbers.at(which) = numbers.at(which) * 10 + static_cast<std::size_t>(c - '0');
                digits = true;
            } else if (c == ';' && which == 0 && digits) {
                which = 1;
                digits = false;
            } else if (c == 'R' && which == 1 && digits) {
                return FoundReport{at, i + 1 - at, {numbers[0], numbers[1]}};
            } else {
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<StreamInput::CursorReport> StreamInput::readCursorReport(
    std::chrono::milliseconds limit) {
    // Bounded by the number of reads as well, for keys that keep coming.
    constexpr int kMostReads = 64;
    std::string got;
    std::array<char, 256> bytes{};
    for (int reads = 0; reads < kMostReads;) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        ++reads;
        got.append(bytes.data(), static_cast<std::size_t>(count));
        // Searches all bytes so far, as a report may be split between two reads.
        if (const std::optional<FoundReport> found = findReport(got)) {
            got.erase(found->at, found->length);
            kept_ += got;
            return found->report;
        }
    }
    // Without an answer, everything read counts as input, half a report too.
    kept_ += got;
    return std::nullopt;
}

std::size_t StreamInput::takeKept(std::span<unsigned char> buffer) {
    const std::size_t count = std::min(kept_.size(), buffer.size());
    std::copy_n(kept_.begin(), count, buffer.begin());
    kept_.erase(0, count);
    return count;
}

BufferedInput::Block StreamInput::readBlock(std::span<unsigned char> buffer,
                                            std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (const std::size_t count = takeKept(buffer); count > 0) {
            return {ByteRead::Kind::Byte, count};
        }
        std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {watched_, POLLIN, 0}}};
        const pollfd& ready = fds[0];
        const int polled = ::poll(fds.data(), watched_ >= 0 ? 2 : 1, pollTimeout(limit, deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled > 0 && (fds[1].revents & POLLIN) != 0 && onWatchedReady_) {
            onWatchedReady_();
            // ready was filled before the callback ran. If that kept keys, it may also have
            // emptied fd_, and the read below could block.
            if (ready.revents == 0 || !kept_.empty()) {
                continue;  // the keys kept meanwhile come first
            }
        }
        if (polled == 0) {
            return {ByteRead::Kind::TimedOut};
        }
        // A hang-up alone still goes on to read, which delivers the bytes left before the end.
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
