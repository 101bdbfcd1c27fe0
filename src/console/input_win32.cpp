#include "console/input_win32.h"

namespace morvik {

ByteRead HandleInput::next(std::chrono::milliseconds /*limit*/) {
    if (start_ < end_) {
        return {ByteRead::Kind::Byte, buffer_.at(start_++)};
    }
    if (ended_) {
        return {ByteRead::Kind::Ended};
    }
    if (beforeWait_) {
        beforeWait_();
    }
    DWORD count = 0;
    if (::ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &count, nullptr) &&
        count > 0) {
        start_ = 0;
        end_ = count;
        return {ByteRead::Kind::Byte, buffer_.at(start_++)};
    }
    // 0 bytes is the end of a file; a pipe whose writer has gone fails with
    // ERROR_BROKEN_PIPE; no handle at all fails too.
    ended_ = true;
    return {ByteRead::Kind::Ended};
}

}  // namespace morvik
