// Shows the line being typed on a terminal that takes no escape sequences at
// all (TERM=dumb or unset): the cursor goes left by backspaces and right by
// writing the characters again, and blanks wipe what a shorter answer left.
// A backspace does not go back over the right margin, so an answer that
// wraps is shown rightly only up to the margin.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/byte_io.h"
#include "console/line_display.h"

namespace morvik {

class PlainLineDisplay final : public LineDisplay {
  public:
    // rowText: what stands on the cursor's screen line before the answer,
    // drawn again with it after a stop.
    explicit PlainLineDisplay(TextSink& sink, std::string_view rowText = {})
        : sink_(sink), rowText_(rowText) {}

    void show(std::string_view text, std::size_t cursor) override;
    void bell() override;
    void finish() override;
    void markEnd(std::string_view mark) override;
    void suspend() override;
    void resume(std::size_t width) override;

  private:
    void moveTo(std::size_t index);

    TextSink& sink_;
    std::string rowText_;
    std::string shown_;
    // Where show() last put the cursor.
    std::size_t wanted_ = 0;
    // The cursor stands before this character of the answer; it may lie
    // past the end, after blanks written over a longer answer shown before.
    std::size_t cursor_ = 0;
};

}  // namespace morvik
