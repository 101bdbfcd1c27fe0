// The console on a POSIX terminal, or on redirected standard streams.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "console/ansi_colour.h"
#include "console/ansi_line_display.h"
#include "console/colour_choice.h"
#include "console/column_tracker.h"
#include "console/console.h"
#include "console/input_posix.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/line_splitter.h"
#include "console/output_posix.h"
#include "console/terminal_posix.h"
#include "run/failure.h"
#include "run/run_end.h"
#include "run/system.h"

namespace morvik {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
constexpr std::string_view kBreakMark = "*Break*";
// The pause before a key is awaited, so that a key meant for something
// else is not taken for it.
constexpr std::chrono::milliseconds kKeyWaitPause{400};

std::optional<std::string_view> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string_view(value);
}

void pause(std::chrono::milliseconds length) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + length;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        ::poll(nullptr, 0, static_cast<int>(left.count()));
    }
}

// Where the line being typed is shown when standard output is redirected
// but standard input is the terminal: the terminal itself.
std::unique_ptr<FdOutput> openTerminalScreen() {
    const int mode = ::fcntl(kInput, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_RDWR) {
        return std::make_unique<FdOutput>(kInput);
    }
    const char* name = ::ttyname(kInput);
    const int fd = name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return std::make_unique<FdOutput>(fd, fd >= 0);
}

// A standard stream that was closed is put on /dev/null before anything else
// is opened, so that no file the run opens can take its descriptor and
// receive the console's text or be read as keyboard input. Closed input then
// reads as its end; closed output takes the text and drops it.
void keepStandardStreamsOpen() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
            if (opened >= 0 && opened != fd) {
                ::close(opened);  // a lower stream was missing too and took it
            }
        }
    }
}

class PosixConsole final : public Console {
  public:
    PosixConsole()
        : inputIsTerminal_(isTerminal(kInput)),
          outputIsTerminal_(isTerminal(kOutput)),
          colourShown_(showsColour(outputIsTerminal_, environmentVariable("TERM"),
                                   environmentVariable("NO_COLOR"))) {}

    ~PosixConsole() override {
        if (colourUsed_) {
            // The colour of the shell's prompt is not ours to set.
            out_.put(kAnsiDefaultForeground);
        }
        flushAll();
    }

    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    void setColour(Colour colour) override {
        if (!colourShown_ || colour_ == colour) {
            return;
        }
        out_.put(ansiForeground(static_cast<int>(colour)));
        colour_ = colour;
        colourUsed_ = true;
    }

    void writeText(std::string_view text) override {
        out_.put(text);
        column_.observe(text);
    }

    std::string readLine(std::string_view prompt) override {
        writeText(prompt);
        return inputIsTerminal_ ? readTyped() : readRedirected();
    }

    [[nodiscard]] bool isInteractive() const override {
        return inputIsTerminal_ && outputIsTerminal_;
    }

    void waitForKey() override {
        flushAll();
        if (!inputIsTerminal_) {
            return;
        }
        RawMode raw(kInput, kOutput, farewell());
        pause(kKeyWaitPause);
        discardKeys();
        keys_.next();
    }

  private:
    std::string readRedirected() {
        std::string line = lines_.next();
        // Echoed, so that a redirected transcript reads like the screen.
        writeText(line);
        writeText(kLineEnd);
        return line;
    }

    std::string readTyped() {
        FdOutput& screen = outputIsTerminal_ ? out_ : terminalScreen();
        RawMode raw(kInput, kOutput, farewell());
        AnsiLineDisplay display(screen, column_.count(), terminalWidth(screen.fd()));
        EditedLine line = editLine(keys_, display);
        switch (line.end) {
            case EditedLine::End::Entered:
                followScreen(line.text);
                followScreen(kLineEnd);
                return std::move(line.text);
            case EditedLine::End::Break:
                discardKeys();
                display.markEnd(kBreakMark);
                followScreen(line.text);
                followScreen(kBreakMark);
                flushAll();
                raw.restore();
                throw BreakKey{};
            case EditedLine::End::InputEnded:
                break;
        }
        fail("Input past end of file", "standard input");
    }

    // What the line display has put on the screen also reaches standard
    // output: by the display itself on the terminal, as plain text when
    // standard output is redirected.
    void followScreen(std::string_view text) {
        if (outputIsTerminal_) {
            column_.observe(text);
        } else {
            writeText(text);
        }
    }

    FdOutput& terminalScreen() {
        if (!terminalScreen_) {
            terminalScreen_ = openTerminalScreen();
        }
        return *terminalScreen_;
    }

    void discardKeys() {
        in_.discard();
        keys_.discard();
        discardTypeAhead(kInput);
    }

    void flushAll() {
        out_.flush();
        if (terminalScreen_) {
            terminalScreen_->flush();
        }
    }

    [[nodiscard]] std::string_view farewell() const {
        return colourUsed_ ? kAnsiDefaultForeground : std::string_view{};
    }

    const bool inputIsTerminal_;
    const bool outputIsTerminal_;
    const bool colourShown_;
    bool colourUsed_ = false;
    std::optional<Colour> colour_;
    FdOutput out_{kOutput};
    std::unique_ptr<FdOutput> terminalScreen_;
    FdInput in_{kInput, [this] { flushAll(); }};
    KeyDecoder keys_{in_};
    LineSplitter lines_{in_};
    ColumnTracker column_;
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
    keepStandardStreamsOpen();
    return std::make_unique<PosixConsole>();
}

}  // namespace morvik
