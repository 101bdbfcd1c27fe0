#include "console/stream_input_win32.h"

namespace morvik {

BufferedInput::Block StreamInput::readBlock(std::span<unsigned char> buffer,
                                            std::chrono::milliseconds /*limit*/) {
    DWORD count = 0;
    if (::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
        count > 0) {
        return {ByteRead::Kind::Byte, count};
    }
    // 0 bytes is the end of a file; a pipe whose writer has gone fails with
    // ERROR_BROKEN_PIPE; no handle at all fails too.
    return {ByteRead::Kind::Ended};
}

}  // namespace morvik
