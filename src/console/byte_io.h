// Bytes in and out of the console: where the screen's bytes go, and where
// the input's bytes come from, one at a time.
#pragma once

#include <chrono>
#include <string_view>

namespace morvik {

class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void put(std::string_view bytes) = 0;
};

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
