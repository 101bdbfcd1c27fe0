// Input from a Windows file or pipe handle: the standard input when it is
// redirected.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "console/buffered_input.h"

namespace morvik {

class StreamInput final : public BufferedInput {
  public:
    StreamInput(HANDLE handle, std::function<void()> beforeWait)
        : BufferedInput(std::move(beforeWait)), handle_(handle) {}

  private:
    // Files and pipes are read without a time limit: redirected input is
    // read line by line, never key by key.
    Block readBlock(std::span<unsigned char> buffer, std::chrono::milliseconds limit) override;

    HANDLE handle_;
};

}  // namespace morvik
