// Shows the line being typed on a terminal that understands the relative
// cursor movements of ANSI terminals (CR, LF and ESC [ n A/B/C/D). It never
// places the cursor absolutely and never clears the screen, so the answer can
// wrap past the right margin and scroll the screen like any other text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/line_display.h"
#include "console/text_sink.h"

namespace morvik {

class AnsiLineDisplay final : public LineDisplay {
  public:
    // startColumn: positions written on the cursor's screen line before the
    // answer (not reduced by the width); width: the terminal's columns;
    // rowText: the text that stands there, startColumn positions wide.
    AnsiLineDisplay(TextSink& sink, std::size_t startColumn, std::size_t width,
                    std::string_view rowText = {});

    void show(std::string_view text, std::size_t cursor) override;
    void bell() override;
    void finish() override;
    void markEnd(std::string_view mark) override;
    // A terminal may truncate its rows to the new width (xterm) or reflow
    // the wrapped line (tmux). Where the cursor then stands on the same row
    // of the line either way, the line is drawn again in place from the
    // start of that row, the row text first; otherwise it is drawn again
    // below what the line took, on a row of its own.
    void resize(std::size_t width) override;

  private:
    [[nodiscard]] std::size_t row() const;
    [[nodiscard]] std::size_t column() const;
    void moveTo(std::size_t position);
    void write(std::string_view text);

    TextSink& sink_;
    std::string rowText_;
    std::size_t start_;
    std::size_t width_;
    std::string shown_;
    // Positions count from the start of the screen line the answer began on:
    // row = position / width. The next character written lands at
    // position_. After a character in the last column the terminal keeps
    // the cursor in that column until the next character ("pending wrap");
    // then position_ is already the start of the next row.
    std::size_t position_;
    bool pendingWrap_;
    // The lowest row that is known to exist on the screen; below it a row
    // is only reached by a line feed, which scrolls when needed.
    std::size_t rowsMade_;
    // Text follows the movement now.
    bool writing_ = false;
};

}  // namespace morvik
