// The platform's side of the console: the standard streams and the terminal
// behind them. The console (TerminalConsole) decides what is shown and when;
// a terminal only knows how, on its platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/byte_io.h"
#include "console/console.h"
#include "console/line_editor.h"

namespace morvik {

class Terminal {
  public:
    virtual ~Terminal() = default;

    [[nodiscard]] virtual bool inputIsTerminal() const = 0;
    [[nodiscard]] virtual bool outputIsTerminal() const = 0;
    // Standard output is the systemd journal (a service's output).
    [[nodiscard]] virtual bool outputIsJournal() const = 0;
    // The kind of terminal standard output is, by the name that tells what
    // it can do (TERM); std::nullopt when it has none.
    [[nodiscard]] virtual std::optional<std::string_view> type() const = 0;

    // Standard output, as bytes, buffered until flushed.
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
    // Text written from now on has this foreground colour.
    virtual void setForeground(Colour colour) = 0;
    // Puts the terminal's own foreground colour back.
    virtual void restoreForeground() = 0;

    // Standard input, as bytes, for reading it when it is redirected.
    virtual ByteSource& input() = 0;
    // Reads one line typed at the terminal, edited key by key when standard
    // output is the terminal.
    // rowText is what stands on the cursor's screen line, startColumn
    // positions wide: a new width of the window draws it again with the
    // answer. On the break key the keys typed ahead are dropped and
    // breakMark is shown after the answer while the terminal is still raw,
    // so no key typed meanwhile is echoed into it.
    virtual EditedLine readLine(std::string_view rowText, std::size_t startColumn,
                                std::string_view breakMark) = 0;
    // Pauses, drops the keys typed ahead, then waits for one key, which is
    // not shown. rowText is what stands on the cursor's screen line: it is
    // drawn again when the program comes back from a stop meanwhile.
    virtual void waitForKey(std::chrono::milliseconds pause, std::string_view rowText) = 0;
};

}  // namespace morvik
