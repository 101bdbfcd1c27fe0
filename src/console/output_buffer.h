// The bytes a stream has been given and not yet written out, on either
// platform: gathered up to a limit, then handed to the platform's write in
// one piece or several, and dropped for good once the stream takes no more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvik {

class OutputBuffer {
  public:
    // What is gathered before it is written out.
    static constexpr std::size_t kLimit = 4096;

    // Keeps the bytes, unless the stream is broken. True when the limit is
    // reached: time to write out.
    bool add(std::string_view bytes) {
        if (broken_) {
            return false;
        }
        bytes_ += bytes;
        return bytes_.size() >= kLimit;
    }

    // Hands what is kept to `write` until all of it is written: `write`
    // takes the bytes not yet written and returns how many of them it wrote,
    // 0 when the stream takes no more (the reader gone, the descriptor
    // closed, the terminal hung up). The stream is then broken, and its
    // output is dropped for good: the screen is no place to report it.
    template <typename Write>
    void writeOut(Write write) {
        std::size_t done = 0;
        while (!broken_ && done < bytes_.size()) {
            const std::size_t written =
                write(std::string_view(bytes_).substr(done, bytes_.size() - done));
            if (written == 0) {
                broken_ = true;
            }
            done += written;
        }
        bytes_.clear();
    }

  private:
    std::string bytes_;
    bool broken_ = false;
};

}  // namespace morvik
