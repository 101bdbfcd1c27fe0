// Input from a file descriptor, with time limits: the standard input, a
// terminal or redirected.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "console/buffered_input.h"

namespace morvik {

class StreamInput final : public BufferedInput {
  public:
    StreamInput(int fd, std::function<void()> beforeWait)
        : BufferedInput(std::move(beforeWait)), fd_(fd) {}

    // While input is awaited, onReady runs whenever fd has bytes to read
    // (it reads them); then the wait goes on. fd -1: nothing is watched.
    void watch(int fd, std::function<void()> onReady) {
        watched_ = fd;
        onWatchedReady_ = std::move(onReady);
    }

    // Where a terminal says its cursor stands, 1-based, in answer to
    // ESC [ 6 n.
    struct CursorReport {
        std::size_t row = 0;
        std::size_t column = 0;
    };
    // Reads the answer to a cursor position request just sent: ESC [ row ;
    // column R, waiting at most limit for each part of it. Keys that come
    // before it or with it are kept, in order, for the reads that follow.
    // Nothing when no answer came in time.
    std::optional<CursorReport> readCursorReport(std::chrono::milliseconds limit);

    // The terminal's background colour, each part from 0 to 1, in answer to
    // ESC ] 11 ; ? BEL: ESC ] 11 ; rgb:R/G/B, ended by BEL or ESC \ (each
    // part one to four hex digits).
    struct Colour {
        double red = 0;
        double green = 0;
        double blue = 0;
    };
    // Reads the answer to a background colour request just sent, as
    // readCursorReport does.
    std::optional<Colour> readBackgroundReport(std::chrono::milliseconds limit);

    // An answer that did not come in time is still owed for as long again
    // as it was waited for: when it comes late, among the keys, it is taken
    // out of them (a colour report at any time: no key sends one).
    [[nodiscard]] bool owesReplies() const { return cursorOwed_ || backgroundOwed_; }
    // When the last answer owed is due; nothing when none is.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> repliesDue() const {
        if (cursorOwed_ && backgroundOwed_) {
            return std::max(*cursorOwed_, *backgroundOwed_);
        }
        return cursorOwed_ ? cursorOwed_ : backgroundOwed_;
    }
    // Waits for the answers still owed, at most until they are due, and
    // takes them out; the keys that come meanwhile are kept. For the end of
    // a raw mode: an answer that came after it would be echoed, or left for
    // the next program to read.
    void settle();

  private:
    enum class Reply { Cursor, Background };
    // Reads until the reply is found among the bytes or the time is up;
    // the other bytes are kept.
    std::optional<std::string> readReply(Reply reply, std::chrono::milliseconds limit);
    // Takes replies still owed out of bytes that have just come.
    void takeOwedReplies(std::string& bytes);
    Block readBlock(std::span<unsigned char> buffer, std::chrono::milliseconds limit) override;
    // Hands out the keys readCursorReport kept; 0 when it kept none.
    std::size_t takeKept(std::span<unsigned char> buffer);

    int fd_;
    std::string kept_;
    // When the replies owed are due at the latest.
    std::optional<std::chrono::steady_clock::time_point> cursorOwed_;
    std::optional<std::chrono::steady_clock::time_point> backgroundOwed_;
    int watched_ = -1;
    std::function<void()> onWatchedReady_;
};

}  // namespace morvik
