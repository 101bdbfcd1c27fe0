// Input from a file descriptor, with time limits: the standard input, a
// terminal or redirected.
#pragma once

#include <functional>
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

  private:
    Block readBlock(std::span<unsigned char> buffer, std::chrono::milliseconds limit) override;

    int fd_;
    int watched_ = -1;
    std::function<void()> onWatchedReady_;
};

}  // namespace morvik
