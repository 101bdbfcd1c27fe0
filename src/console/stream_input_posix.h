// Input from a file descriptor, with time limits: the standard input, a
// terminal or redirected.
#pragma once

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

  private:
    Block readBlock(std::span<unsigned char> buffer, std::chrono::milliseconds limit) override;
    // Hands out the keys readCursorReport kept; 0 when it kept none.
    std::size_t takeKept(std::span<unsigned char> buffer);

    int fd_;
    std::string kept_;
    int watched_ = -1;
    std::function<void()> onWatchedReady_;
};

}  // namespace morvik
