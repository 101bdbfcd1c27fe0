/*
 * Writes the report's text to the C standard streams by its length and flushes it at once.
 */
#include "send/send_report.h"

#include <cstdio>

namespace morvik::send {

void StandardStreamsReport::out(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush stands first so that it runs even after a short write; one failure keeps shown_
    // false for good.
    shown_ = std::fflush(stdout) == 0 && written && shown_;
}

void StandardStreamsReport::err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace morvik::send
