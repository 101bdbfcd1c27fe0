// The console's terminal on POSIX: a terminal device, or redirected standard
// streams.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/ansi_line_display.h"
#include "console/colour.h"
#include "console/console.h"
#include "console/environment.h"
#include "console/journal_stream.h"
#include "console/key.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/plain_line_display.h"
#include "console/raw_mode_posix.h"
#include "console/stream_input_posix.h"
#include "console/stream_output_posix.h"
#include "console/terminal.h"
#include "console/terminal_console.h"
#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
constexpr std::size_t kDefaultWidth = 80;
// The cursor position request, and how long its answer may take to come.
constexpr std::string_view kCursorRequest = "\x1b[6n";
// At the start of a line the wait is short: keys typed meanwhile are read
// together with the answer, which would join a lone Esc to the key after it.
constexpr std::chrono::milliseconds kCursorReportWaitAtStart{50};
constexpr std::chrono::milliseconds kCursorReportWait{200};
constexpr int kMostUnanswered = 2;
// The background colour request (xterm's dynamic colour 11), asked once,
// before the first text in the ordinary colour: its answer tells whether
// bright white would read.
constexpr std::string_view kBackgroundRequest = "\x1b]11;?\a";
// A background at least this bright (relative luminance) is light.
constexpr double kLightBackground = 0.5;
// Ctrl-C, which ends a line in the terminal's own line mode.
constexpr unsigned char kBreakByte = 0x03;

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

// Whether the descriptor is the stream that systemd connected to the journal.
bool isJournal(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 &&
           namesJournalStream(environmentVariable("JOURNAL_STREAM"), status.st_dev, status.st_ino);
}

// The columns of the terminal window; 80 when it cannot tell.
std::size_t terminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

// The rows of the terminal window; 0 when it cannot tell.
std::size_t terminalRows(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0) {
        return size.ws_row;
    }
    return 0;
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

// While a line is edited: the notices of RawMode are watched, and a stop is
// left to the editing, which tidies the screen first. Ends both however the
// line ends; a stop that came too late for the editing is taken then.
class NoticeWatch {
  public:
    NoticeWatch(StreamInput& input, RawMode& raw, std::function<void(RawMode::Notices)> onNotice)
        : input_(input), raw_(raw) {
        RawMode::takeNotices();  // a change before the line was drawn is no change to it
        input_.watch(RawMode::notices(),
                     [onNotice = std::move(onNotice)] { onNotice(RawMode::takeNotices()); });
        raw_.deferStops(true);
    }
    ~NoticeWatch() {
        input_.watch(-1, {});
        raw_.deferStops(false);
    }
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;

  private:
    StreamInput& input_;
    RawMode& raw_;
};

// Keeps what a reading shows right across job control: the screen is left
// below what it shows before a stop, and drawn again once the program is
// continued in the foreground, after a stop of any kind; nothing is drawn
// while it runs in the background, where it waits to be brought forward.
// Ctrl-Z rings the bell where nothing could continue the program.
class ScreenAcrossStops {
  public:
    struct Screen {
        std::function<void()> leave;      // to the start of the row below
        std::function<void()> drawAgain;  // from the start of the cursor's row
        std::function<void()> bell;
        std::function<void()> flush;
    };

    ScreenAcrossStops(RawMode& raw, Screen screen) : raw_(raw), screen_(std::move(screen)) {}

    // Takes what the notices say of stops and continues; true when the
    // screen has been drawn again or is not shown now, so that a new width
    // is no longer to be followed.
    bool follow(const RawMode::Notices& notices) {
        if (notices.stopWanted) {
            if (RawMode::canBeContinued()) {
                if (state_ == State::Shown && raw_.inForeground()) {
                    screen_.leave();
                    screen_.flush();
                    state_ = State::Left;
                } else if (state_ == State::Shown) {
                    state_ = State::Stale;
                }
                raw_.stop();
            } else {
                screen_.bell();
                screen_.flush();
            }
        }
        if (state_ == State::Shown &&
            (notices.continued || (notices.resized && !raw_.inForeground()))) {
            // Stopped without a word (SIGSTOP), or moved to the background.
            state_ = State::Stale;
        }
        if (state_ == State::Shown) {
            return false;
        }
        if (!raw_.waitForForeground()) {
            return true;  // nothing can bring it forward: nothing is drawn
        }
        RawMode::takeNotices();  // the continues and resizes until now
        if (state_ == State::Stale) {
            screen_.leave();
        }
        screen_.drawAgain();
        screen_.flush();
        state_ = State::Shown;
        return true;
    }

  private:
    enum class State {
        Shown,  // as drawn, in the foreground
        Left,   // left below for a stop
        Stale,  // maybe not as drawn: left and drawn again once in the foreground
    };
    RawMode& raw_;
    Screen screen_;
    State state_ = State::Shown;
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
    std::optional<Key> arrivedWithin(std::chrono::milliseconds limit) override {
        return decoder_.arrivedWithin(limit);
    }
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
          outputIsJournal_(isJournal(kOutput)),
          type_(environmentVariable("TERM")) {}

    ~PosixTerminal() override {
        flush();
        if (in_.owesReplies()) {
            // An answer still on its way would be left to whatever reads
            // the terminal next.
            const RawMode raw(kInput);
            settle();
        }
    }

    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    [[nodiscard]] bool inputIsTerminal() const override { return inputIsTerminal_; }
    [[nodiscard]] bool outputIsTerminal() const override { return outputIsTerminal_; }
    [[nodiscard]] bool outputIsJournal() const override { return outputIsJournal_; }
    [[nodiscard]] std::optional<std::string_view> type() const override { return type_; }

    void write(std::string_view bytes) override { out_.put(bytes); }

    void flush() override {
        out_.flush();
        if (screen_) {
            screen_->flush();
        }
    }

    void setForeground(Colour colour) override {
        // Bright white is for a dark background, as on the PC's screen; on a
        // light one, the terminal's own text colour reads instead.
        const std::string_view sequence = colour == Colour::BrightWhite && lightBackground()
                                              ? kAnsiDefaultForeground
                                              : ansiForeground(static_cast<int>(colour));
        out_.put(sequence);
        if (!farewell_) {
            // A signal that ends the run puts the terminal's colour back too,
            // and so does a stop, until the program is continued.
            farewell_.emplace(kOutput, kAnsiDefaultForeground);
        }
        farewell_->setReturn(sequence);
    }

    void restoreForeground() override { out_.put(kAnsiDefaultForeground); }

    ByteSource& input() override { return in_; }

    EditedLine readLine(std::string_view rowText, std::size_t startColumn,
                        std::string_view breakMark) override {
        if (!outputIsTerminal_) {
            return readInLineMode(breakMark);
        }
        RawMode raw(kInput);
        std::optional<AnsiLineDisplay> ansi;
        std::optional<PlainLineDisplay> plain;
        LineDisplay& display =
            isDumbTerminal(type_)
                ? static_cast<LineDisplay&>(plain.emplace(out_, rowText))
                : ansi.emplace(out_, startColumn, terminalWidth(kOutput), rowText);
        // The window's width is followed while the keys are awaited, and a
        // stop (Ctrl-Z) leaves the line below the answer, to be drawn again
        // when the program is continued.
        ScreenAcrossStops stops(raw, {.leave = [&] { display.suspend(); },
                                      .drawAgain =
                                          [&] {
                                              if (ansi) {
                                                  ansi->setWindowRows(terminalRows(kOutput));
                                              }
                                              display.resume(terminalWidth(kOutput));
                                          },
                                      .bell = [&] { display.bell(); },
                                      .flush = [this] { flush(); }});
        const NoticeWatch watch(in_, raw, [&](RawMode::Notices notices) {
            if (!stops.follow(notices) && notices.resized) {
                if (ansi) {
                    ansi->setWindowRows(terminalRows(kOutput));
                }
                display.resize(terminalWidth(kOutput));
            }
            flush();
        });
        if (ansi) {
            ansi->setWindowRows(terminalRows(kOutput));
            // Where the terminal tells where its cursor is, a new width
            // draws the line again exactly. Asked while the notices are
            // watched, so that a change of width meanwhile is not lost.
            ansi->askCursorWith([this, atStart = true]() mutable {
                const std::chrono::milliseconds wait =
                    atStart ? kCursorReportWaitAtStart : kCursorReportWait;
                atStart = false;
                return askCursor(wait);
            });
        }
        EditedLine line = editLine(keys_, display);
        settle();
        if (line.end == EditedLine::End::Break) {
            keys_.discard();
            display.markEnd(breakMark);
            flush();
        }
        return line;
    }

    void waitForKey(std::chrono::milliseconds length, std::string_view rowText) override {
        flush();
        RawMode raw(kInput);
        ScreenAcrossStops stops(raw, {.leave = [this] { out_.put(kLineEnd); },
                                      .drawAgain =
                                          [this, rowText] {
                                              out_.put("\r");
                                              out_.put(rowText);
                                          },
                                      .bell = [this] { out_.put("\a"); },
                                      .flush = [this] { flush(); }});
        const NoticeWatch watch(in_, raw, [&](RawMode::Notices notices) { stops.follow(notices); });
        pause(length);
        keys_.discard();
        keys_.waitForPress();
        settle();
    }

  private:
    // Takes the answers still owed out of the input before the raw mode
    // ends.
    void settle() {
        in_.settle();
        RawMode::replyOwedUntil(std::nullopt);
    }

    // Whether the terminal says that its background is light; asked once,
    // only where its answer can be read (standard input is the terminal, the
    // run in the foreground) and in raw mode, so that the answer is neither
    // echoed nor taken for keys.
    bool lightBackground() {
        if (!background_) {
            background_ = false;
            // Not from the background (`morvik &`), where even the raw
            // mode would stop the run; not the Linux console, which never
            // answers (and whose background is black unless set otherwise).
            if (inputIsTerminal_ && !isDumbTerminal(type_) && type_ != "linux" &&
                ::tcgetpgrp(kInput) == ::getpgrp()) {
                flush();
                RawMode raw(kInput);
                out_.put(kBackgroundRequest);
                flush();
                const std::optional<StreamInput::Colour> colour =
                    in_.readBackgroundReport(kCursorReportWait);
                RawMode::replyOwedUntil(in_.repliesDue());
                if (colour) {
                    const double luminance =
                        0.2126 * colour->red + 0.7152 * colour->green + 0.0722 * colour->blue;
                    background_ = luminance >= kLightBackground;
                }
            }
        }
        return *background_;
    }

    // Where the terminal's cursor stands, as it answers the request;
    // nothing when it does not answer in time, and from the second time on
    // for the rest of the run (a terminal just started may be slow to
    // answer the first).
    std::optional<ScreenPlace> askCursor(std::chrono::milliseconds wait) {
        if (cursorUnanswered_ >= kMostUnanswered) {
            return std::nullopt;
        }
        out_.put(kCursorRequest);
        flush();
        const std::optional<StreamInput::CursorReport> report = in_.readCursorReport(wait);
        RawMode::replyOwedUntil(in_.repliesDue());
        if (!report || report->row == 0 || report->column == 0) {
            ++cursorUnanswered_;
            return std::nullopt;
        }
        return ScreenPlace{report->row - 1, report->column - 1, terminalRows(kOutput)};
    }

    StreamOutput& terminalScreen() {
        if (!screen_) {
            screen_ = openTerminalScreen();
        }
        return *screen_;
    }

    // With standard output elsewhere, the prompt may still reach the
    // terminal (through `| cat` or `| tee`), and no column the program
    // counts is sure: the line is read in the terminal's own line mode,
    // whose echo is right wherever the line starts.
    EditedLine readInLineMode(std::string_view breakMark) {
        StreamOutput& screen = terminalScreen();
        flush();
        RawMode lines(kInput, RawMode::Input::Lines);
        std::string text;
        bool cut = false;
        // What was typed of the line when the program stopped: taken out of
        // the terminal, so that the shell does not read it, and given back
        // once continued, or else kept here and shown again.
        std::string held;
        ScreenAcrossStops stops(lines, {.leave = [&] { held += lines.takeTypedLine(); },
                                        .drawAgain =
                                            [&] {
                                                const std::size_t given = lines.giveBackLine(held);
                                                text += held.substr(given);
                                                screen.put(held.substr(given));
                                                held.clear();
                                            },
                                        .bell = [&] { screen.put("\a"); },
                                        .flush = [&] { screen.flush(); }});
        const NoticeWatch watch(in_, lines,
                                [&](RawMode::Notices notices) { stops.follow(notices); });
        for (;;) {
            const ByteRead read = in_.next(ByteSource::kNoLimit);
            if (read.kind == ByteRead::Kind::Ended) {
                return {EditedLine::End::InputEnded, text};
            }
            if (read.kind != ByteRead::Kind::Byte) {
                continue;
            }
            if (read.byte == '\n') {
                if (cut) {
                    screen.put("\a");
                    screen.flush();
                }
                return {EditedLine::End::Entered, text};
            }
            if (read.byte == kBreakByte) {
                keys_.discard();
                // Over the terminal's "^C".
                screen.put("\b\b");
                screen.put(breakMark);
                screen.flush();
                return {EditedLine::End::Break, text};
            }
            if (text.size() < kMaxLineLength) {
                text += static_cast<char>(read.byte);
            } else {
                cut = true;
            }
        }
    }

    const bool inputIsTerminal_;
    const bool outputIsTerminal_;
    const bool outputIsJournal_;
    const std::optional<std::string_view> type_;
    std::optional<SignalFarewell> farewell_;
    int cursorUnanswered_ = 0;
    std::optional<bool> background_;  // light, once asked
    StreamOutput out_{kOutput};
    std::unique_ptr<StreamOutput> screen_;
    StreamInput in_{kInput, [this] { flush(); }};
    TerminalKeys keys_{in_, kInput};
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
    keepStandardStreamsOpen();
    // A reader that has gone away makes the writes fail instead of ending
    // the run: the files are still written and closed properly.
    letOwnWritesFail(SIGPIPE);
    return std::make_unique<TerminalConsole>(std::make_unique<PosixTerminal>(),
                                             environmentVariable("NO_COLOR"));
}

}  // namespace morvik
