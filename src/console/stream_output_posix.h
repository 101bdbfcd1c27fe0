// Buffered output to a file descriptor.
#pragma once

#include <string_view>

#include "console/byte_io.h"
#include "console/output_buffer.h"

namespace morvik {

class StreamOutput final : public TextSink {
  public:
    // owned: the descriptor is closed with this object.
    explicit StreamOutput(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    ~StreamOutput() override;
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    void put(std::string_view bytes) override;
    // Writes out what is buffered (OutputBuffer: a failing write drops the
    // output for good).
    void flush();
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
    bool owned_;
    OutputBuffer buffer_;
};

}  // namespace morvik
