#include "console/terminal_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "settings/working_directory_posix.h"

namespace morvik {

namespace {

constexpr std::size_t kDefaultWidth = 80;

// End the run: the terminal is restored, then the signal takes its course.
constexpr std::array<int, 4> kRestoringSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
// Stop the program: the terminal is restored for the stop, and raw again
// when the program is continued (SIGCONT).
constexpr std::array<int, 3> kStoppingSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::array<int, 8> kHandledSignals = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,
                                                SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// What the signal handlers need; filled before rawActive is set.
struct SignalState {
    int fd = -1;
    termios saved{};
    termios raw{};
    int farewellFd = -1;
    std::array<char, 16> farewell{};
    std::size_t farewellLength = 0;
    std::array<struct sigaction, kHandledSignals.size()> previous{};
    std::array<bool, kHandledSignals.size()> installed{};
};

SignalState signalState;
// A RawMode lives: raw settings are wanted while the program runs in the
// foreground.
volatile std::sig_atomic_t rawActive = 0;
// The terminal has the raw settings, or is about to be given them.
volatile std::sig_atomic_t rawApplied = 0;

bool inForeground() {
    return ::tcgetpgrp(signalState.fd) == ::getpgrp();
}

template <std::size_t Size>
bool contains(const std::array<int, Size>& signals, int signalNumber) {
    return std::find(signals.begin(), signals.end(), signalNumber) != signals.end();
}

// Async-signal-safe: called by the handlers.
void restoreSavedSettings() {
    if (rawApplied != 0) {
        rawApplied = 0;
        ::tcsetattr(signalState.fd, TCSANOW, &signalState.saved);
    }
}

// Async-signal-safe: called by the handlers. In the background the
// terminal belongs to someone else; raw comes back when the program is
// continued in the foreground, or stopped by reading there and continued.
void reapplyRawSettings() {
    if (rawActive != 0 && rawApplied == 0 && inForeground()) {
        rawApplied = 1;
        ::tcsetattr(signalState.fd, TCSANOW, &signalState.raw);
    }
}

extern "C" void restoreTerminalAndResignal(int signalNumber) {
    const int savedErrno = errno;
    const bool wasActive = rawActive != 0;
    const bool wasApplied = rawApplied != 0;
    rawActive = 0;
    restoreSavedSettings();
    removeFileBeingWritten();  // the old file stays as it was
    if ((wasActive || wasApplied) && signalState.farewellLength > 0) {
        const ssize_t ignored = ::write(signalState.farewellFd, signalState.farewell.data(),
                                        signalState.farewellLength);
        static_cast<void>(ignored);
    }
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        if (kHandledSignals.at(i) == signalNumber) {
            ::sigaction(signalNumber, &signalState.previous.at(i), nullptr);
        }
    }
    // Delivered with the previous handler once this one returns.
    ::raise(signalNumber);
    errno = savedErrno;
}

// The program stops with the terminal's own settings. SIGSTOP stops it for
// real: the stopping signals' own default action is dropped by the system
// in a process group that no shell controls. When continued, the raw
// settings come back; what the line showed is not drawn again, and typing
// goes on from where it was.
extern "C" void restoreTerminalAndStop(int /*signalNumber*/) {
    const int savedErrno = errno;
    if (inForeground()) {
        restoreSavedSettings();
    } else {
        rawApplied = 0;  // not yet given them (SIGTTOU), or no longer ours
    }
    ::raise(SIGSTOP);
    reapplyRawSettings();
    errno = savedErrno;
}

// Also for a program continued in the foreground while not stopped by the
// handler above: a job that ran in the background and was brought back.
extern "C" void reapplyRawOnContinue(int /*signalNumber*/) {
    const int savedErrno = errno;
    reapplyRawSettings();
    errno = savedErrno;
}

using Handler = void (*)(int);

Handler handlerFor(int signalNumber) {
    if (contains(kRestoringSignals, signalNumber)) {
        return restoreTerminalAndResignal;
    }
    if (contains(kStoppingSignals, signalNumber)) {
        return restoreTerminalAndStop;
    }
    return reapplyRawOnContinue;
}

void installHandlers() {
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        const int signalNumber = kHandledSignals.at(i);
        struct sigaction previous {};
        ::sigaction(signalNumber, nullptr, &previous);
        signalState.installed.at(i) = false;
        if (previous.sa_handler == SIG_IGN) {
            continue;  // an ignored signal stays ignored
        }
        signalState.previous.at(i) = previous;
        struct sigaction handler {};
        handler.sa_handler = handlerFor(signalNumber);
        sigemptyset(&handler.sa_mask);
        for (const int other : kHandledSignals) {
            sigaddset(&handler.sa_mask, other);
        }
        // After a stop, what was waiting goes on waiting, as after the
        // system's own stop.
        handler.sa_flags = contains(kRestoringSignals, signalNumber) ? 0 : SA_RESTART;
        ::sigaction(signalNumber, &handler, nullptr);
        signalState.installed.at(i) = true;
    }
}

void removeHandlers() {
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        if (signalState.installed.at(i)) {
            ::sigaction(kHandledSignals.at(i), &signalState.previous.at(i), nullptr);
            signalState.installed.at(i) = false;
        }
    }
}

template <typename Flags>
void clearFlags(tcflag_t& field, Flags flags) {
    field &= ~static_cast<tcflag_t>(flags);
}

}  // namespace

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

std::size_t terminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

void discardTypeAhead(int fd) {
    ::tcflush(fd, TCIFLUSH);
}

RawMode::RawMode(int fd, int farewellFd, std::string_view farewell) : fd_(fd) {
    if (rawActive != 0 || ::tcgetattr(fd, &saved_) != 0) {
        return;
    }
    termios raw = saved_;
    clearFlags(raw.c_iflag, BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
    clearFlags(raw.c_oflag, OPOST);
    clearFlags(raw.c_lflag, ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    signalState.fd = fd;
    signalState.saved = saved_;
    signalState.raw = raw;
    signalState.farewellFd = farewellFd;
    signalState.farewellLength = std::min(farewell.size(), signalState.farewell.size() - 1);
    std::copy_n(farewell.begin(), signalState.farewellLength, signalState.farewell.begin());
    installHandlers();
    rawApplied = 1;
    rawActive = 1;
    // TCSANOW, not TCSAFLUSH: keys typed ahead stay to be read.
    ::tcsetattr(fd, TCSANOW, &raw);
    active_ = true;
}

RawMode::~RawMode() {
    restore();
}

void RawMode::restore() {
    if (!active_) {
        return;
    }
    active_ = false;
    rawActive = 0;  // a stop from here on does not bring the raw settings back
    ::tcsetattr(fd_, TCSANOW, &saved_);
    rawApplied = 0;
    removeHandlers();
}

}  // namespace morvik
