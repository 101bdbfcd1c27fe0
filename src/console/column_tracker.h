// How far the cursor stands from the start of its screen line, counted over
// the text written since the last line end, and that text itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvik {

class ColumnTracker {
  public:
    // Follows text as it is written: CR and LF go back to the start of the
    // line, the bell and other control bytes take no room, and of a UTF-8
    // character only its first byte counts.
    void observe(std::string_view text);
    // Positions written since the last line end; not reduced by the width of
    // the screen, so it still tells how often the text has wrapped.
    [[nodiscard]] std::size_t count() const { return count_; }
    // The text written since the last line end, as written: written again
    // from the start of the line, it stands where it stood.
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::size_t count_ = 0;
    std::string text_;
};

}  // namespace morvik
