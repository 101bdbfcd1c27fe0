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
//   SGR ESC [ 97 m            foreground bright white (the rest of the run,
//                             on a dark background or one not told)
//   SGR ESC [ 39 m            the terminal's own foreground back (the reset,
//                             at the end of the run and on a signal)
//   DSR ESC [ 6 n             the cursor position request, at the start of
//                             a line and after a resize only: the terminal
//                             answers ESC [ row ; col R
//                             (xterm, tmux, the Linux console), among the
//                             keys typed meanwhile. ESC [ 1 ; 2 R is also
//                             xterm's Shift-F3, so it is asked only then and
//                             waited for with a bound; a terminal that does
//                             not answer once is not asked again.
//   OSC ESC ] 11 ; ? BEL      the background colour request, once, before
//                             the first text in bright white (written by
//                             PosixTerminal): the answer ESC ] 11 ; rgb:R/G/B
//                             BEL (or ST) tells whether that text would read;
//                             on a light background it is ESC [ 39 m instead
//   EL  ESC [ K               erase from the cursor to the end of its row:
//                             only the line's own rows, from their start,
//                             once the cursor report has told where they are
// colour.cpp maps the other PC colours (ESC [ 30-37 m, ESC [ 90-97 m); the
// run uses only the three above. Nothing else is written: no absolute
// positions. A dumb terminal (TERM dumb or unset) gets only CR LF, BS, BEL,
// blanks and text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/byte_io.h"
#include "console/line_display.h"

namespace morvik {

// Where the cursor stands in the window, counted from 0 at its top left,
// and how many rows the window has.
struct ScreenPlace {
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t rows = 0;
};

class AnsiLineDisplay final : public LineDisplay {
  public:
    // Asks the terminal where its cursor stands; nothing when it does not
    // say.
    using CursorQuery = std::function<std::optional<ScreenPlace>()>;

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
    // (tmux). Where the terminal tells its cursor's column (askCursor), the
    // column tells which, and so on which row of the line the cursor
    // stands: the line's rows are erased and drawn again from the first.
    // Otherwise, where the cursor stands on the same row of the line either
    // way, the row text and the line are drawn again from the start of that
    // row; failing that they are drawn below what the line took, on a row of
    // their own.
    void resize(std::size_t width) override;
    void suspend() override;
    void resume(std::size_t width) override;
    // From now on the terminal is asked where its cursor stands: now, and
    // after each new width.
    void askCursorWith(CursorQuery query);
    // The window is this many rows tall (0: not known). An answer that
    // would need more rows than the window has is shown from then on as the
    // part around the cursor on one row (a horizontal window), below what
    // it took so far, so that nothing is written where the cursor cannot go.
    void setWindowRows(std::size_t rows);

  private:
    [[nodiscard]] std::size_t row() const;
    [[nodiscard]] std::size_t column() const;
    void moveTo(std::size_t wanted);
    void write(std::string_view text);
    // Takes what was just written from the start of a row as the row text
    // and the answer at the new width, and puts the cursor back on the
    // answer's character it stood before.
    void drawnAt(std::size_t width, std::size_t position, std::size_t cursor);
    // The cursor's row of the line after the window became width columns
    // wide, told by the column the terminal reports; nothing when the column
    // fits a truncating and a reflowing terminal that would put it on
    // different rows, or neither.
    [[nodiscard]] std::optional<std::size_t> rowAfterResize(std::size_t width,
                                                            const ScreenPlace& place) const;
    // Erases the line's rows from its first, cursorRow rows above the
    // cursor's, and draws it again there at the new width.
    void redrawFrom(std::size_t cursorRow, const ScreenPlace& place, std::size_t width);
    // The horizontal window: entered once, then one row drawn whole.
    void enterHorizontal();
    // How much of the prompt's last row the horizontal window shows at the
    // present width.
    void fitPrompt();
    void drawWindow();
    // Follows the scrolling of the window by rows made below its last.
    void noteRowsMade();

    TextSink& sink_;
    CursorQuery askCursor_;
    std::string rowText_;
    std::size_t start_;
    std::size_t width_;
    std::string shown_;
    // The cursor stands before this character of the answer.
    std::size_t cursor_ = 0;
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
    // Where the line's first row stands in the window (negative when it has
    // scrolled off the top), when the terminal has told; of a window that
    // many rows tall.
    std::optional<std::ptrdiff_t> firstRow_;
    std::size_t windowRows_ = 0;
    // The line's first row that the cursor can reach: the rows above it
    // have gone above the window's top.
    std::size_t topRow_ = 0;
    // Shown as the part of the answer around the cursor on one row: from
    // the answer's character offset_, after the prompt's last promptColumn_
    // columns. The part is at least kLeastWindow characters wide, else the
    // prompt is left out.
    static constexpr std::size_t kLeastWindow = 8;
    bool horizontal_ = false;
    std::size_t offset_ = 0;
    std::size_t promptColumn_ = 0;
    // Text follows the movement now.
    bool writing_ = false;
};

}  // namespace morvik
