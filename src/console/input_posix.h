// Buffered input from a file descriptor, byte by byte, with time limits. One
// of these serves the whole run, so that keys typed ahead in one go are kept
// from one line to the next.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

#include "console/byte_source.h"

namespace morvik {

class FdInput final : public ByteSource {
  public:
    // beforeWait runs whenever the input has to wait for bytes, so that
    // everything written so far is on the screen first.
    FdInput(int fd, std::function<void()> beforeWait)
        : fd_(fd), beforeWait_(std::move(beforeWait)) {}

    ByteRead next(std::chrono::milliseconds limit) override;
    // Forgets the bytes read but not yet taken.
    void discard() { start_ = end_ = 0; }
    // While input is awaited, onReady runs whenever fd has bytes to read
    // (it reads them); then the wait goes on. fd -1: nothing is watched.
    void watch(int fd, std::function<void()> onReady) {
        watched_ = fd;
        onWatchedReady_ = std::move(onReady);
    }

  private:
    int fd_;
    std::function<void()> beforeWait_;
    int watched_ = -1;
    std::function<void()> onWatchedReady_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    // End of input, a hang-up or a read error: nothing more will come.
    bool ended_ = false;
};

}  // namespace morvik
