// Buffered output to a Windows file, pipe or console handle, as bytes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "console/byte_io.h"

namespace morvik {

class StreamOutput final : public TextSink {
  public:
    explicit StreamOutput(HANDLE handle) : handle_(handle) {}
    ~StreamOutput() override { flush(); }
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    void put(std::string_view bytes) override;
    // Writes out what is buffered. A failing write (no such handle, the
    // reader of a pipe gone) drops the output for good: the screen is no
    // place to report it.
    void flush();

  private:
    HANDLE handle_;
    bool broken_ = false;
    std::string buffer_;
};

}  // namespace morvik
