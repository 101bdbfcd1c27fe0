#include "console/column_tracker.h"

namespace morvik {

void ColumnTracker::observe(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n') {
            count_ = 0;
            text_.clear();
            continue;
        }
        if (byte != '\a') {
            text_ += c;  // the bell is not rung again
        }
        if (byte == '\t') {
            count_ += 8 - count_ % 8;
        } else if (byte == '\b') {
            if (count_ > 0) {
                --count_;
            }
        } else if (byte >= 0x20 && byte != 0x7f && (byte < 0x80 || byte >= 0xc0)) {
            // Only printable bytes take room: not the bell or other control
            // bytes, nor a UTF-8 continuation byte, which belongs to the
            // character before it.
            ++count_;
        }
    }
}

}  // namespace morvik
