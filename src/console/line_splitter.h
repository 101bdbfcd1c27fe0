// Lines of redirected input.
#pragma once

#include <string>

#include "console/byte_io.h"

namespace morvik {

class LineSplitter {
  public:
    explicit LineSplitter(ByteSource& source) : source_(source) {}

    // The next line, without its line end: LF, CR LF and a CR alone each end
    // a line, and a last line without a line end still counts. NUL bytes are
    // dropped; of a longer line the first 255 bytes are kept and the rest is
    // read through. Fails with "Input past end of file" when no line is left.
    std::string next();
    // The line that next() gave last was longer than 255 bytes.
    [[nodiscard]] bool cut() const { return cut_; }

  private:
    ByteSource& source_;
    bool cut_ = false;
    // The last line ended in CR: a LF right after it belongs to that CR.
    bool lineFeedDue_ = false;
};

}  // namespace morvik
