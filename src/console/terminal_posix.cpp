// The console's terminal on POSIX: a terminal device, or redirected standard
// streams.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include "console/ansi_line_display.h"
#include "console/colour.h"
#include "console/console.h"
#include "console/environment.h"
#include "console/key.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/plain_line_display.h"
#include "console/raw_mode_posix.h"
#include "console/stream_input_posix.h"
#include "console/stream_output_posix.h"
#include "console/terminal.h"
#include "console/terminal_console.h"

namespace morvik {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
constexpr std::size_t kDefaultWidth = 80;

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

// The columns of the terminal window; 80 when it cannot tell.
std::size_t terminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

// Sleeps for the time given, however often a signal interrupts: the sleep
// itself tells what is left, so no clock is read (a clock that stands still
// would make the pause endless).
void pause(std::chrono::milliseconds length) {
    timespec left{};
    left.tv_sec = static_cast<time_t>(length.count() / 1000);
    left.tv_nsec = static_cast<long>(length.count() % 1000 * 1000000);
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Where the line being typed is shown when standard output is redirected
// but standard input is the terminal: the terminal itself.
std::unique_ptr<StreamOutput> openTerminalScreen() {
    const int mode = ::fcntl(kInput, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_RDWR) {
        return std::make_unique<StreamOutput>(kInput);
    }
    const char* name = ::ttyname(kInput);
    const int fd = name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return std::make_unique<StreamOutput>(fd, fd >= 0);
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

// Ends the watch of StreamInput::watch, however the line ends.
class Unwatch {
  public:
    explicit Unwatch(StreamInput& input) : input_(input) {}
    ~Unwatch() { input_.watch(-1, {}); }
    Unwatch(const Unwatch&) = delete;
    Unwatch& operator=(const Unwatch&) = delete;

  private:
    StreamInput& input_;
};

// Keys typed at the terminal: its bytes, decoded. One of these serves the
// whole run, so that keys typed ahead are kept from one line to the next.
class TerminalKeys final : public KeySource {
  public:
    // input reads the terminal at fd; it is shared with the reading of
    // redirected lines, which never happens on a terminal.
    TerminalKeys(StreamInput& input, int fd) : input_(input), fd_(fd), decoder_(input) {}

    // Waits for the next key; Ended when the terminal has gone.
    Key next() override { return decoder_.next(); }
    std::optional<Key> arrived() override { return decoder_.arrived(); }
    // Waits for one key, which is not shown.
    void waitForPress() { decoder_.next(); }
    // Forgets the keys typed ahead: those read already and those the
    // terminal still holds.
    void discard() {
        input_.discard();
        decoder_.discard();
        ::tcflush(fd_, TCIFLUSH);
    }

  private:
    StreamInput& input_;
    int fd_;
    KeyDecoder decoder_;
};

class PosixTerminal final : public Terminal {
  public:
    PosixTerminal()
        : inputIsTerminal_(isTerminal(kInput)),
          outputIsTerminal_(isTerminal(kOutput)),
          type_(environmentVariable("TERM")) {}

    ~PosixTerminal() override { flush(); }

    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    [[nodiscard]] bool inputIsTerminal() const override { return inputIsTerminal_; }
    [[nodiscard]] bool outputIsTerminal() const override { return outputIsTerminal_; }
    [[nodiscard]] std::optional<std::string_view> type() const override { return type_; }

    void write(std::string_view bytes) override { out_.put(bytes); }

    void flush() override {
        out_.flush();
        if (screen_) {
            screen_->flush();
        }
    }

    void setForeground(Colour colour) override {
        out_.put(ansiForeground(static_cast<int>(colour)));
        if (!farewell_) {
            // A signal that ends the run puts the terminal's colour back too.
            farewell_.emplace(kOutput, kAnsiDefaultForeground);
        }
    }

    void restoreForeground() override { out_.put(kAnsiDefaultForeground); }

    ByteSource& input() override { return in_; }

    EditedLine readLine(std::string_view rowText, std::size_t startColumn,
                        std::string_view breakMark) override {
        StreamOutput& screen = outputIsTerminal_ ? out_ : terminalScreen();
        const RawMode raw(kInput);
        std::optional<AnsiLineDisplay> ansi;
        std::optional<PlainLineDisplay> plain;
        LineDisplay& display =
            isDumbTerminal(type_)
                ? static_cast<LineDisplay&>(plain.emplace(screen))
                : ansi.emplace(screen, startColumn, terminalWidth(screen.fd()), rowText);
        // The window's width is followed while the keys are awaited.
        in_.watch(RawMode::resizeNotices(), [&] {
            if (RawMode::takeResize()) {
                display.resize(terminalWidth(screen.fd()));
                flush();
            }
        });
        const Unwatch unwatch{in_};
        RawMode::takeResize();  // a change before the line was drawn is no change to it
        EditedLine line = editLine(keys_, display);
        if (line.end == EditedLine::End::Break) {
            keys_.discard();
            display.markEnd(breakMark);
            flush();
        }
        return line;
    }

    void waitForKey(std::chrono::milliseconds length) override {
        flush();
        const RawMode raw(kInput);
        pause(length);
        keys_.discard();
        keys_.waitForPress();
    }

  private:
    StreamOutput& terminalScreen() {
        if (!screen_) {
            screen_ = openTerminalScreen();
        }
        return *screen_;
    }

    const bool inputIsTerminal_;
    const bool outputIsTerminal_;
    const std::optional<std::string_view> type_;
    std::optional<SignalFarewell> farewell_;
    StreamOutput out_{kOutput};
    std::unique_ptr<StreamOutput> screen_;
    StreamInput in_{kInput, [this] { flush(); }};
    TerminalKeys keys_{in_, kInput};
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
    keepStandardStreamsOpen();
    return std::make_unique<TerminalConsole>(std::make_unique<PosixTerminal>(),
                                             environmentVariable("NO_COLOR"));
}

}  // namespace morvik
