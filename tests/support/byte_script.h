// Input bytes for tests, in bursts: the bytes of one burst arrive together,
// and between two bursts lies a pause longer than any short wait. A read
// with a time limit at the end of a burst times out once; a read without a
// limit goes on into the next burst. After the last burst the input ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "console/byte_io.h"

namespace morvik::test {

class ByteScript final : public ByteSource {
  public:
    explicit ByteScript(std::vector<std::string> bursts) : bursts_(std::move(bursts)) {}

    ByteRead next(std::chrono::milliseconds limit) override {
        while (burst_ < bursts_.size() && offset_ == bursts_[burst_].size()) {
            if (burst_ + 1 == bursts_.size()) {
                break;
            }
            if (limit >= std::chrono::milliseconds::zero() && !pauseSeen_) {
                pauseSeen_ = true;
                return {ByteRead::Kind::TimedOut};
            }
            ++burst_;
            offset_ = 0;
            pauseSeen_ = false;
        }
        if (burst_ >= bursts_.size() || offset_ == bursts_[burst_].size()) {
            return {ByteRead::Kind::Ended};
        }
        ++bytesRead;
        return {ByteRead::Kind::Byte, static_cast<unsigned char>(bursts_[burst_][offset_++])};
    }

    std::size_t bytesRead = 0;

  private:
    std::vector<std::string> bursts_;
    std::size_t burst_ = 0;
    std::size_t offset_ = 0;
    bool pauseSeen_ = false;
};

}  // namespace morvik::test
