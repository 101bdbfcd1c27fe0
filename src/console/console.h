// The text screen and the keyboard, as the run sees them.
//
// How it fits:
//   Console           what the run asks for: colour, text, a typed line, a key.
//   TerminalConsole   the one Console of a real run, platform-free: colour on
//                     or off (TERM, NO_COLOR), the column the cursor stands in,
//                     the "*Break*" mark, and redirected input (read line by
//                     line with LineSplitter, echoed so that a transcript reads
//                     like the screen).
//   Terminal          the platform's standard streams: terminal_posix.cpp
//                     (PosixTerminal) and terminal_win32.cpp (Win32Terminal).
//                     Only a Terminal owns raw mode (RawMode, for the length of
//                     one line or one key wait) and the signal handlers that
//                     put the terminal back (RawMode, SignalFarewell).
//   KeySource         the keys, one at a time: KeyDecoder over the bytes of a
//                     POSIX terminal, ConsoleKeys over the Windows console's
//                     key events. One serves the whole run.
//   editLine          the line editor, platform-free: keys in, the line out.
//   LineDisplay       how the screen follows the line: AnsiLineDisplay (a
//                     terminal with cursor movements; it asks the terminal
//                     where its cursor is, ESC [ 6 n, to draw the line again
//                     exactly after a resize), PlainLineDisplay (TERM dumb or
//                     unset: only BS and blanks), ConsoleLineDisplay (the
//                     Windows console's screen buffer).
//
// Redirected output: the prompts and the answers go to the file or pipe as
// plain text without colour, and a line typed at the terminal is shown on the
// terminal itself (Win32Terminal opens CONOUT$ and edits there). On POSIX
// the terminal may show the prompt too, through a pipe (`| tee`), at a column
// the program cannot know: PosixTerminal reads the line in the terminal's own
// line mode, whose echo is right wherever the line starts.
//
// Job control (POSIX): Ctrl-Z stops the run as SIGTSTP does, where a shell
// can continue it (the process group is not orphaned); elsewhere it rings
// the bell. While a line is edited or a key awaited, the stop is only noted
// by the signal (RawMode) and taken by PosixTerminal, which leaves the
// screen tidy first (ScreenAcrossStops); other stops (SIGTTIN, SIGTTOU,
// SIGSTOP) the handler or the system takes at once. The terminal has its
// own settings and colour while the run is stopped; every continue is
// noted, and the line (or the key wait's row) is drawn again once the run
// is in the foreground. In the background it draws nothing and stops again
// until brought forward.
//
// Colour: bright white is for a dark background. PosixTerminal asks the
// terminal for its background (ESC ] 11 ; ? BEL) before the first text in
// it, and on a light one shows that text in the terminal's own colour.
// Answers to its requests that come late are taken out of the keys, and
// those still owed are waited for before a raw mode ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace morvik {

// PC text-mode colour numbers.
enum class Colour : int { Red = 4, Yellow = 14, BrightWhite = 15 };

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::size_t kMaxLineLength = 255;

// Thrown by readLine when the break key (Ctrl-C) is typed, after "*Break*"
// has been written.
struct BreakKey {};

class Console {
  public:
    virtual ~Console() = default;

    // Text written from now on has this foreground colour (when the output is
    // a terminal that shows colour).
    virtual void setColour(Colour colour) = 0;
    // Writes text at the cursor; "\r\n" ends a line, "\a" is the bell.
    virtual void writeText(std::string_view text) = 0;
    void writeLine(std::string_view text = {}) {
        writeText(text);
        writeText(kLineEnd);
    }
    void bell() { writeText("\a"); }

    // Writes the prompt, reads one edited line of at most 255 characters and
    // ends the line on the screen.
    // Throws Failure "Input past end of file" when redirected input is
    // exhausted, and BreakKey (after "*Break*") on the break key.
    virtual std::string readLine(std::string_view prompt) = 0;

    // True when both standard input and standard output are the terminal.
    [[nodiscard]] virtual bool isInteractive() const = 0;
    // Pauses briefly, discards keys typed ahead and waits for one key, which
    // is not echoed.
    virtual void waitForKey() = 0;
};

// The console of the standard streams, made by the platform's terminal
// (terminal_posix.cpp, terminal_win32.cpp).
std::unique_ptr<Console> makeSystemConsole();

}  // namespace morvik
