#include "console/terminal_console.h"

#include <chrono>
#include <string>
#include <utility>

#include "console/colour.h"
#include "failure/failure.h"

namespace morvik {

namespace {

constexpr std::string_view kBreakMark = "*Break*";
// The mark on a terminal that is not standard output, which gets no line
// end from the end of the run.
constexpr std::string_view kBreakLine = "*Break*\r\n";
// The pause before a key is awaited, so that a key meant for something
// else is not taken for it.
constexpr std::chrono::milliseconds kKeyWaitPause{400};

}  // namespace

TerminalConsole::TerminalConsole(std::unique_ptr<Terminal> terminal,
                                 std::optional<std::string_view> noColor)
    : terminal_(std::move(terminal)),
      inputIsTerminal_(terminal_->inputIsTerminal()),
      outputIsTerminal_(terminal_->outputIsTerminal()),
      outputIsJournal_(terminal_->outputIsJournal()),
      colourShown_(showsColour(outputIsTerminal_, terminal_->type(), noColor)),
      lines_(terminal_->input()) {}

TerminalConsole::~TerminalConsole() {
    if (colourUsed_) {
        // The colour of the shell's prompt is not ours to set.
        terminal_->restoreForeground();
    }
    terminal_->flush();
}

void TerminalConsole::setColour(Colour colour) {
    if (!colourShown_ || colour_ == colour) {
        return;
    }
    terminal_->setForeground(colour);
    colour_ = colour;
    colourUsed_ = true;
}

void TerminalConsole::writeText(std::string_view text) {
    if (outputIsJournal_ && text.find('\a') != std::string_view::npos) {
        // The journal would keep the line as binary data, unreadable in
        // journalctl: the bell is left out, the text stays.
        std::string plain(text);
        std::erase(plain, '\a');
        writeText(plain);
        return;
    }
    terminal_->write(text);
    column_.observe(text);
}

std::string TerminalConsole::readLine(std::string_view prompt) {
    writeText(prompt);
    return inputIsTerminal_ ? readTyped() : readRedirected();
}

bool TerminalConsole::isInteractive() const {
    return inputIsTerminal_ && outputIsTerminal_;
}

void TerminalConsole::waitForKey() {
    terminal_->flush();
    if (isInteractive()) {
        terminal_->waitForKey(kKeyWaitPause, column_.text());
    }
}

std::string TerminalConsole::readRedirected() {
    std::string line = lines_.next();
    // Echoed, so that a redirected transcript reads like the screen: a line
    // too long rings the bell once, as the keyboard would at its 256th
    // character.
    writeText(line);
    if (lines_.cut()) {
        writeText("\a");
    }
    writeText(kLineEnd);
    return line;
}

std::string TerminalConsole::readTyped() {
    // With standard output redirected, the terminal shows the answers alone,
    // each ending its line: the prompt went into the file, not before the
    // cursor.
    EditedLine line = outputIsTerminal_
                          ? terminal_->readLine(column_.text(), column_.count(), kBreakMark)
                          : terminal_->readLine({}, 0, kBreakLine);
    switch (line.end) {
        case EditedLine::End::Entered:
            followScreen(line.text);
            followScreen(kLineEnd);
            return std::move(line.text);
        case EditedLine::End::Break:
            followScreen(line.text);
            followScreen(kBreakMark);
            terminal_->flush();
            throw BreakKey{};
        case EditedLine::End::InputEnded:
            break;
    }
    fail("Input past end of file", "standard input");
}

// What the terminal has shown of the line also reaches standard output: by
// the terminal itself when standard output is the terminal, as plain text
// when it is redirected.
void TerminalConsole::followScreen(std::string_view text) {
    if (outputIsTerminal_) {
        column_.observe(text);
    } else {
        writeText(text);
    }
}

}  // namespace morvik
