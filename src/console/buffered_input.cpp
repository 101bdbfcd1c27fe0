/*
 * Hands out bytes from a block buffer and refills it through readBlock once it is drained; the end
 * of input is remembered, so readBlock is not called again after it.
 */
#include "console/buffered_input.h"

#include <algorithm>

namespace morvik {

ByteRead BufferedInput::next(std::chrono::milliseconds limit) {
    if (start_ < end_) {
        return {ByteRead::Kind::Byte, buffer_.at(start_++)};
    }
    if (ended_) {
        return {ByteRead::Kind::Ended};
    }
    if (beforeWait_) {
        beforeWait_();
    }
    const Block block = readBlock(buffer_, limit);
    if (block.kind == ByteRead::Kind::Byte && block.count > 0) {
        start_ = 0;
        end_ = std::min(block.count, buffer_.size());
        return {ByteRead::Kind::Byte, buffer_.at(start_++)};
    }
    // A Byte block with a count of 0 lands here too and ends the input.
    if (block.kind != ByteRead::Kind::TimedOut) {
        ended_ = true;
        return {ByteRead::Kind::Ended};
    }
    return {ByteRead::Kind::TimedOut};
}

}  // namespace morvik
