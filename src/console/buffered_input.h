// Input read in blocks and handed out byte by byte. One of these serves the
// whole run, so that keys typed ahead in one go are kept from one line to
// the next.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <utility>

#include "console/byte_io.h"

namespace morvik {

class BufferedInput : public ByteSource {
  public:
    ByteRead next(std::chrono::milliseconds limit) final;
    // Forgets the bytes read but not yet taken.
    void discard() { start_ = end_ = 0; }

  protected:
    // beforeWait runs whenever the input has to wait for bytes, so that
    // everything written so far is out first.
    explicit BufferedInput(std::function<void()> beforeWait) : beforeWait_(std::move(beforeWait)) {}

    struct Block {
        ByteRead::Kind kind = ByteRead::Kind::Ended;
        std::size_t count = 0;  // bytes read, for Kind::Byte; never 0 then
    };
    // Waits as long as limit allows (kNoLimit: as long as it takes) and
    // reads what has come into buffer. Ended is for good: nothing more is
    // read after it.
    virtual Block readBlock(std::span<unsigned char> buffer, std::chrono::milliseconds limit) = 0;

  private:
    std::function<void()> beforeWait_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    // End of input, a hang-up or a read error: nothing more will come.
    bool ended_ = false;
};

}  // namespace morvik
