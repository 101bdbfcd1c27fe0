// The console of the run, on any platform: colour, the echo of redirected
// answers, the break mark and the key wait, over a platform's terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/column_tracker.h"
#include "console/console.h"
#include "console/line_splitter.h"
#include "console/terminal.h"

namespace morvik {

class TerminalConsole final : public Console {
  public:
    // noColor: the NO_COLOR variable of the environment (std::nullopt when
    // unset), which turns colour off.
    TerminalConsole(std::unique_ptr<Terminal> terminal, std::optional<std::string_view> noColor);
    // Puts the terminal's own colour back when colour was set, and writes
    // out what is buffered.
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void setColour(Colour colour) override;
    void writeText(std::string_view text) override;
    std::string readLine(std::string_view prompt) override;
    [[nodiscard]] bool isInteractive() const override;
    void waitForKey() override;

  private:
    std::string readRedirected();
    std::string readTyped();
    void followScreen(std::string_view text);

    std::unique_ptr<Terminal> terminal_;
    const bool inputIsTerminal_;
    const bool outputIsTerminal_;
    const bool outputIsJournal_;
    const bool colourShown_;
    bool colourUsed_ = false;
    std::optional<Colour> colour_;
    LineSplitter lines_;
    ColumnTracker column_;
};

}  // namespace morvik
