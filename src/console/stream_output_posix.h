// Buffered output to a file descriptor.
#pragma once

#include <string>
#include <string_view>

#include "console/byte_io.h"

namespace morvik {

class StreamOutput final : public TextSink {
  public:
    // owned: the descriptor is closed with this object.
    explicit StreamOutput(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    ~StreamOutput() override;
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    void put(std::string_view bytes) override;
    // Writes out what is buffered. A failing write (the reader gone, the
    // descriptor closed, the terminal hung up) drops the output for good:
    // the screen is no place to report it.
    void flush();
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
    bool owned_;
    bool broken_ = false;
    std::string buffer_;
};

}  // namespace morvik
