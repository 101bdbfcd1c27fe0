// Buffered output to a Windows file, pipe or console handle, as bytes.
#pragma once

#include <windows.h>

#include <string_view>

#include "console/byte_io.h"
#include "console/output_buffer.h"

namespace morvik {

class StreamOutput final : public TextSink {
  public:
    explicit StreamOutput(HANDLE handle) : handle_(handle) {}
    ~StreamOutput() override { flush(); }
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    void put(std::string_view bytes) override;
    // Writes out what is buffered (OutputBuffer: a failing write, to no such
    // handle or a pipe whose reader is gone, drops the output for good).
    void flush();

  private:
    HANDLE handle_;
    OutputBuffer buffer_;
};

}  // namespace morvik
