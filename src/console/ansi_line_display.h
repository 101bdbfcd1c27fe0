// Shows the line being typed on a terminal with relative cursor movements.
// It never places the cursor absolutely and never clears the screen, so the
// answer can wrap past the right margin and scroll like any other text.
//
// Every byte sequence the program writes to a terminal (ECMA-48 names):
//   CR            0x0d        cursor to column 0 of its row; also ends a
//                             pending wrap the same way on every terminal
//   LF            0x0a        cursor one row down, scrolling at the bottom;
//                             CR LF ends a line
//   BS            0x08        cursor one column left (PlainLineDisplay only)
//   BEL           0x07        the bell: a key the editor refuses
//   blank         0x20        written over characters that are gone
//   CUU ESC [ n A             cursor n rows up
//   CUD ESC [ n B             cursor n rows down, never past the bottom
//   CUF ESC [ n C             cursor n columns right
//   CUB ESC [ n D             cursor n columns left
//   SGR ESC [ 31 m            foreground red (errors and warnings)
//   SGR ESC [ 93 m            foreground bright yellow (the end of the setup)
//   SGR ESC [ 97 m            foreground bright white (the rest of the run)
//   SGR ESC [ 39 m            the terminal's own foreground back (the reset,
//                             at the end of the run and on a signal)
// colour.cpp maps the other PC colours (ESC [ 30-37 m, ESC [ 90-97 m); the
// run uses only the three above. Nothing else is written: no absolute
// positions, no erasing, no queries. A dumb terminal (TERM dumb or unset)
// gets only CR LF, BS, BEL, blanks and text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/byte_io.h"
#include "console/line_display.h"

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
    // Draws the line again for the new width, in place when it can.
    // A terminal may truncate its rows (xterm) or reflow the wrapped line
    // (tmux), and the display cannot ask which. Where the cursor stands on
    // the same row of the line either way, the row text and the line are
    // drawn again from the start of that row; otherwise they are drawn below
    // what the line took, on a row of its own.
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
