#include "console/stream_output_win32.h"

#include <cstddef>

namespace morvik {

void StreamOutput::put(std::string_view bytes) {
    if (buffer_.add(bytes)) {
        flush();
    }
}

void StreamOutput::flush() {
    buffer_.writeOut([this](std::string_view bytes) -> std::size_t {
        // The buffer never grows far past its limit, so its size fits.
        const auto size = static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (::WriteFile(handle_, bytes.data(), size, &written, nullptr) && written > 0) {
            return written;
        }
        return 0;
    });
}

}  // namespace morvik
