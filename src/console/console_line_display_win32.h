// Shows the line being typed on a Windows console screen buffer. The cursor
// is moved relative to where it stands, so the answer can wrap past the
// right margin and scroll the buffer like any other text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_display.h"

namespace morvik {

class ConsoleLineDisplay final : public LineDisplay {
  public:
    // startColumn: positions written on the cursor's screen line before the
    // answer since the last line end (0 when the answer starts a line).
    // The screen wraps as soon as its last column is written (RawMode).
    // rowText: the text that stands before the answer on its screen line.
    ConsoleLineDisplay(HANDLE screen, std::size_t startColumn, std::string_view rowText = {});

    void show(std::string_view text, std::size_t cursor) override;
    void bell() override;
    void finish() override;
    void markEnd(std::string_view mark) override;
    // A console that wraps its lines again for the new buffer width has
    // kept the line as it was; one that cut its rows (the cursor tells
    // which) gets the row text and the answer written again.
    void resize(std::size_t width) override;

  private:
    void moveTo(std::size_t index);
    void write(std::string_view text);

    HANDLE screen_;
    std::size_t startColumn_;
    std::string rowText_;
    // The buffer's width and the buffer row the line begins on, as last
    // seen.
    std::int64_t width_ = 0;
    std::int64_t firstRow_ = 0;
    std::string shown_;
    // The cursor stands before this character of the answer; it may lie
    // past the end, after blanks written over a longer answer shown before.
    std::size_t cursor_ = 0;
};

}  // namespace morvik
