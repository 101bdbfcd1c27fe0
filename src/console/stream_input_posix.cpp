/*
 * Reads typed bytes from a descriptor on which a terminal's answers to cursor and background
 * colour requests arrive mixed with the keys. A wait for an answer cuts it out of what was read
 * and puts the other bytes in kept_, which readBlock hands out before it reads anything new, so
 * keys keep their order. An answer that does not come in time is marked as owed until a deadline.
 * While one is owed, readBlock and settle pass what they read through takeOwedReplies, so that a
 * late answer does not turn up as keys.
 */
#include "console/stream_input_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvik {

namespace {

using Clock = std::chrono::steady_clock;

// Turns a deadline into poll's timeout. A negative limit gives -1, which waits without end, and
// the deadline is then not looked at.
int pollTimeout(std::chrono::milliseconds limit, Clock::time_point deadline) {
    if (limit < std::chrono::milliseconds::zero()) {
        return -1;
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0 and make the caller spin until the
    // deadline. A deadline already past gives 0, not a negative number, which poll would take as
    // no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A whole reply found in bytes: where it starts and how long it is.
struct Found {
    std::size_t at = 0;
    std::size_t length = 0;
};

// The first whole cursor position report: ESC [ digits ; digits R.
std::optional<Found> findCursorReport(std::string_view bytes) {
    // A sequence that fails to match, such as an arrow key's ESC [ A, only moves the search on to
    // the next ESC [, so keys typed before the report do not hide it.
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        int part = 0;
        bool digits = false;
        for (std::size_t i = at + 2; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                digits = true;
            } else if (c == ';' && part == 0 && digits) {
                part = 1;
                digits = false;
            } else if (c == 'R' && part == 1 && digits) {
                // For ESC [ 24;80R after one typed byte, at is 1 and the length is 8, the final R
                // included.
                return Found{at, i + 1 - at};
            } else {
                break;
            }
        }
    }
    return std::nullopt;
}

constexpr std::string_view kBackgroundReplyStart = "\x1b]11;";

// The first whole background colour report: ESC ] 11 ; text, then BEL or
// ESC \. A start without its end is no report yet.
std::optional<Found> findBackgroundReport(std::string_view bytes) {
    const std::size_t at = bytes.find(kBackgroundReplyStart);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t i = at + kBackgroundReplyStart.size(); i < bytes.size(); ++i) {
        if (bytes[i] == '\a') {
            return Found{at, i + 1 - at};
        }
        // ESC as the last byte leaves the report open, since the backslash may come with the next
        // read.
        if (bytes[i] == '\x1b') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
                return Found{at, i + 2 - at};
            }
            if (i + 1 < bytes.size()) {
                return std::nullopt;  // something else: no report
            }
        }
    }
    return std::nullopt;
}

// Looks for the start alone, not a whole report, so that readBlock can tell cheaply whether a
// block needs sorting before the caller sees it.
bool holdsColourReportStart(std::span<const unsigned char> bytes) {
    return std::search(bytes.begin(), bytes.end(), kBackgroundReplyStart.begin(),
                       kBackgroundReplyStart.end(), [](unsigned char byte, char wanted) {
                           return byte == static_cast<unsigned char>(wanted);
                       }) != bytes.end();
}

std::optional<Found> findReply(std::string_view bytes, bool cursor) {
    return cursor ? findCursorReport(bytes) : findBackgroundReport(bytes);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One part of rgb:R/G/B: one to four hex digits, scaled to 0..1.
std::optional<double> colourPart(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    const unsigned most = (1U << (4 * digits.size())) - 1;
    return static_cast<double>(value) / static_cast<double>(most);
}

}  // namespace

// Collects bytes until got holds a whole reply, which may come split over several reads, so the
// search runs over everything collected so far. Whatever is not the reply ends up in kept_, on
// success and on failure alike.
std::optional<std::string> StreamInput::readReply(Reply reply, std::chrono::milliseconds limit) {
    // Bounded by the number of reads as well, for keys that keep coming.
    constexpr int kMostReads = 64;
    const bool cursor = reply == Reply::Cursor;
    std::string got;
    std::array<char, 256> bytes{};
    for (int reads = 0; reads < kMostReads;) {
        pollfd ready{fd_, POLLIN, 0};
        // Each wait gets the full limit again, so steady typing could stretch the call without
        // end; the count of reads is what stops it.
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
        if (const std::optional<Found> found = findReply(got, cursor)) {
            std::string text = got.substr(found->at, found->length);
            got.erase(found->at, found->length);
            // Runs after the wanted reply is cut out, so that it only takes answers to earlier
            // requests that are still owed.
            takeOwedReplies(got);
            kept_ += got;
            return text;
        }
    }
    takeOwedReplies(got);
    kept_ += got;
    // Owed for as long again: a late answer is taken out of the keys.
    (cursor ? cursorOwed_ : backgroundOwed_) = Clock::now() + limit;
    return std::nullopt;
}

std::optional<StreamInput::CursorReport> StreamInput::readCursorReport(
    std::chrono::milliseconds limit) {
    const std::optional<std::string> reply = readReply(Reply::Cursor, limit);
    if (!reply) {
        return std::nullopt;
    }
    std::array<std::size_t, 2> numbers{};
    std::size_t which = 0;
    // Skips ESC [ and passes over the final R. The match allows exactly one semicolon, so which
    // never goes past 1: 24;80 gives 24 and 80.
    for (const char c : std::string_view(*reply).substr(2)) {
        if (c == ';') {
            which = 1;
        } else if (c >= '0' && c <= '9') {
            numbers.at(which) = numbers.at(which) * 10 + static_cast<std::size_t>(c - '0');
        }
    }
    return CursorReport{numbers[0], numbers[1]};
}

std::optional<StreamInput::Colour> StreamInput::readBackgroundReport(
    std::chrono::milliseconds limit) {
    const std::optional<std::string> reply = readReply(Reply::Background, limit);
    if (!reply) {
        return std::nullopt;
    }
    std::string_view text = std::string_view(*reply).substr(kBackgroundReplyStart.size());
    // Cuts off the end mark, BEL or the ESC of ESC \, so that the last part holds digits only.
    text = text.substr(0, text.find_first_of("\a\x1b"));
    constexpr std::string_view kRgb = "rgb:";
    if (!text.starts_with(kRgb)) {
        return std::nullopt;
    }
    text.remove_prefix(kRgb.size());
    const std::size_t first = text.find('/');
    // Without a first slash, second is npos too, so the one test below covers both. A third slash
    // would land in the blue part, where colourPart refuses it as no hex digit.
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> red = colourPart(text.substr(0, first));
    const std::optional<double> green = colourPart(text.substr(first + 1, second - first - 1));
    const std::optional<double> blue = colourPart(text.substr(second + 1));
    if (!red || !green || !blue) {
        return std::nullopt;
    }
    return Colour{*red, *green, *blue};
}

// Removes at most one reply for each request still owed and clears its deadline, so a second
// cursor report stays in bytes. A request past its deadline is forgotten first, and a cursor
// report that comes after that is left as input.
void StreamInput::takeOwedReplies(std::string& bytes) {
    const Clock::time_point now = Clock::now();
    for (auto* owed : {&cursorOwed_, &backgroundOwed_}) {
        if (*owed && **owed < now) {
            owed->reset();  // not coming any more
        }
        if (!*owed) {
            continue;
        }
        if (const std::optional<Found> found = findReply(bytes, owed == &cursorOwed_)) {
            bytes.erase(found->at, found->length);
            owed->reset();
        }
    }
    // No key sends a colour report: one that comes later still is dropped
    // all the same, not typed as Esc and text.
    while (const std::optional<Found> found = findBackgroundReport(bytes)) {
        bytes.erase(found->at, found->length);
    }
}

// Waits until no answer is owed any more, either because it came or because its time ran out. Keys
// that arrive meanwhile go to kept_ for the next readBlock.
void StreamInput::settle() {
    std::array<char, 256> bytes{};
    for (int reads = 0; reads < 64; ++reads) {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> due;
        for (const auto* owed : {&cursorOwed_, &backgroundOwed_}) {
            if (*owed && **owed > now) {
                // The later deadline counts: with answers due in 50 and 200 ms, the wait is up to
                // 200 ms. It is worked out anew on each pass, so it shrinks once the later answer
                // has come.
                due = due ? std::max(*due, **owed) : **owed;
            }
        }
        if (!due) {
            cursorOwed_.reset();
            backgroundOwed_.reset();
            return;
        }
        pollfd ready{fd_, POLLIN, 0};
        // The zero limit only says that the wait is bounded; its length comes from the deadline.
        const int polled = ::poll(&ready, 1, pollTimeout(std::chrono::milliseconds(0), *due));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            break;  // due, and not come
        }
        if (polled < 0) {
            return;
        }
        const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
        if (count <= 0) {
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        std::string got(bytes.data(), static_cast<std::size_t>(count));
        takeOwedReplies(got);
        kept_ += got;
    }
    cursorOwed_.reset();
    backgroundOwed_.reset();
}

// Bytes that do not fit stay at the front of kept_ for the next call. 0 means that nothing was
// kept or that buffer is empty.
std::size_t StreamInput::takeKept(std::span<unsigned char> buffer) {
    const std::size_t count = std::min(kept_.size(), buffer.size());
    std::copy_n(kept_.begin(), count, buffer.begin());
    kept_.erase(0, count);
    return count;
}

BufferedInput::Block StreamInput::readBlock(std::span<unsigned char> buffer,
                                            std::chrono::milliseconds limit) {
    // Fixed once, so that interrupted waits, watched events and blocks that held only a reply do
    // not lengthen the caller's limit. With a negative limit it goes unused.
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (const std::size_t count = takeKept(buffer); count > 0) {
            return {ByteRead::Kind::Byte, count};
        }
        std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {watched_, POLLIN, 0}}};
        const pollfd& ready = fds[0];
        // A negative watched_ is left out by the count of 1, and its revents then stays 0 from the
        // initialisation.
        const int polled = ::poll(fds.data(), watched_ >= 0 ? 2 : 1, pollTimeout(limit, deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled > 0 && (fds[1].revents & POLLIN) != 0 && onWatchedReady_) {
            onWatchedReady_();
            if (ready.revents == 0 || !kept_.empty()) {
                continue;  // the keys kept meanwhile come first
            }
        }
        if (polled == 0) {
            return {ByteRead::Kind::TimedOut};
        }
        // A hang-up does not end the input here: the read below still fetches what is left, then
        // reports the end itself.
        if (polled < 0 || (ready.revents & POLLNVAL) != 0) {
            return {ByteRead::Kind::Ended};
        }
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        // Such a block goes through kept_ instead of straight to the caller. If nothing is left
        // once the replies are out, the loop waits again, so the caller never gets a Byte result
        // with a count of 0.
        if (count > 0 && (cursorOwed_ || backgroundOwed_ ||
                          holdsColourReportStart(buffer.first(static_cast<std::size_t>(count))))) {
            std::string got(buffer.begin(), buffer.begin() + count);
            takeOwedReplies(got);
            kept_ += got;
            continue;
        }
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
