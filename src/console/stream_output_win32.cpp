#include "console/stream_output_win32.h"

#include <cstddef>

namespace morvik {

namespace {

constexpr std::size_t kBufferLimit = 4096;

}  // namespace

void StreamOutput::put(std::string_view bytes) {
    if (broken_) {
        return;
    }
    buffer_ += bytes;
    if (buffer_.size() >= kBufferLimit) {
        flush();
    }
}

void StreamOutput::flush() {
    std::size_t done = 0;
    while (!broken_ && done < buffer_.size()) {
        // The buffer never grows far past its limit, so its size fits.
        const auto size = static_cast<DWORD>(buffer_.size() - done);
        DWORD written = 0;
        if (::WriteFile(handle_, buffer_.data() + done, size, &written, nullptr) && written > 0) {
            done += written;
        } else {
            broken_ = true;
        }
    }
    buffer_.clear();
}

}  // namespace morvik
