// Input bytes, one at a time, with an optional limit on the wait.
#pragma once

#include <chrono>

namespace morvik {

struct ByteRead {
    enum class Kind { Byte, TimedOut, Ended };
    Kind kind = Kind::Ended;
    unsigned char byte = 0;
};

class ByteSource {
  public:
    static constexpr std::chrono::milliseconds kNoLimit{-1};

    virtual ~ByteSource() = default;
    // The next byte; TimedOut when none came within the limit (kNoLimit
    // waits as long as it takes); Ended when the input is exhausted or gone.
    virtual ByteRead next(std::chrono::milliseconds limit) = 0;
};

}  // namespace morvik
