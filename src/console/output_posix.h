// Buffered output to a file descriptor.
#pragma once

#include <string>
#include <string_view>

#include "console/text_sink.h"

namespace morvik {

class FdOutput final : public TextSink {
  public:
    // owned: the descriptor is closed with this object.
    explicit FdOutput(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    ~FdOutput() override;
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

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
