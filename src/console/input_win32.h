// Buffered input from a Windows file or pipe handle, byte by byte: the
// standard input when it is redirected. One of these serves the whole run.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

#include "console/byte_source.h"

namespace morvik {

class HandleInput final : public ByteSource {
  public:
    // beforeWait runs whenever the input has to wait for bytes, so that
    // everything written so far is out first.
    HandleInput(HANDLE handle, std::function<void()> beforeWait)
        : handle_(handle), beforeWait_(std::move(beforeWait)) {}

    // Files and pipes are read without a time limit: redirected input is
    // read line by line, never key by key.
    ByteRead next(std::chrono::milliseconds limit) override;

  private:
    HANDLE handle_;
    std::function<void()> beforeWait_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    // The end of the file, a pipe whose writer has gone, or a read error:
    // nothing more will come.
    bool ended_ = false;
};

}  // namespace morvik
