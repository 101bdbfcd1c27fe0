/*
 * Builds each line byte by byte from the source; only lineFeedDue_ carries over into the next
 * call's reading.
 */
#include "console/line_splitter.h"

#include "console/console.h"
#include "failure/failure.h"

namespace morvik {

std::string LineSplitter::next() {
    std::string line;
    bool started = false;
    cut_ = false;
    for (;;) {
        const ByteRead read = source_.next(ByteSource::kNoLimit);
        if (read.kind == ByteRead::Kind::TimedOut) {
            continue;
        }
        if (read.kind == ByteRead::Kind::Ended) {
            if (!started) {
                fail("Input past end of file", "standard input");
            }
            return line;
        }
        const unsigned char byte = read.byte;
        // The LF is skipped on the following call, so a CR returns its line without waiting. Since
        // started stays false, "a" CR LF and then the end gives one line, not two.
        if (lineFeedDue_) {
            lineFeedDue_ = false;
            if (byte == '\n') {
                continue;
            }
        }
        // Even a lone NUL counts as an empty last line.
        started = true;
        if (byte == '\n') {
            return line;
        }
        if (byte == '\r') {
            lineFeedDue_ = true;
            return line;
        }
        if (byte != 0 && line.size() < kMaxLineLength) {
            line += static_cast<char>(byte);
        } else if (byte != 0) {
            // A NUL past the limit does not mark the line cut.
            cut_ = true;
        }
    }
}

}  // namespace morvik
