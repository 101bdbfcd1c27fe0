#include "console/raw_mode_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace morvik {

namespace {

using Handler = void (*)(int);

extern "C" void restoreTerminalAndResignal(int signalNumber);
extern "C" void restoreTerminalAndStop(int signalNumber);
extern "C" void reapplyRawOnContinue(int signalNumber);
extern "C" void noteResize(int signalNumber);

// A signal that RawMode or SignalFarewell handles, and what was there
// before it.
struct HandledSignal {
    int number;
    Handler handler;
    int flags;
    bool endsRun;  // also handled for a farewell alone, outside raw mode
    struct sigaction previous;
    bool installed;
};

// Ending signals restore the terminal, then take their course; stopping
// signals restore it for the stop, and SIGCONT makes it raw again. After a
// stop, what was waiting goes on waiting (SA_RESTART), as after the system's
// own stop. A new window size is noted on a pipe that the key reading
// watches.
std::array<HandledSignal, 9> handledSignals{{
    {SIGTERM, restoreTerminalAndResignal, 0, true, {}, false},
    {SIGHUP, restoreTerminalAndResignal, 0, true, {}, false},
    {SIGQUIT, restoreTerminalAndResignal, 0, true, {}, false},
    {SIGINT, restoreTerminalAndResignal, 0, true, {}, false},
    {SIGTSTP, restoreTerminalAndStop, SA_RESTART, false, {}, false},
    {SIGTTIN, restoreTerminalAndStop, SA_RESTART, false, {}, false},
    {SIGTTOU, restoreTerminalAndStop, SA_RESTART, false, {}, false},
    {SIGCONT, reapplyRawOnContinue, SA_RESTART, false, {}, false},
    {SIGWINCH, noteResize, SA_RESTART, false, {}, false},
}};

// What the signal handlers need; filled before rawActive is set.
struct SignalState {
    int fd = -1;
    termios saved{};
    termios raw{};
    int farewellFd = -1;
    std::array<char, 16> farewell{};
    volatile std::sig_atomic_t farewellLength = 0;
};

SignalState signalState;
// A RawMode lives: raw settings are wanted while the program runs in the
// foreground.
volatile std::sig_atomic_t rawActive = 0;
// The terminal has the raw settings, or is about to be given them.
volatile std::sig_atomic_t rawApplied = 0;
// A SignalFarewell lives.
bool farewellActive = false;
// Written to by the SIGWINCH handler, read by takeResize: {read, write}.
std::array<int, 2> resizePipe{-1, -1};

bool inForeground() {
    return ::tcgetpgrp(signalState.fd) == ::getpgrp();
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
    rawActive = 0;
    restoreSavedSettings();
    if (signalState.farewellLength > 0) {
        const ssize_t ignored = ::write(signalState.farewellFd, signalState.farewell.data(),
                                        static_cast<std::size_t>(signalState.farewellLength));
        static_cast<void>(ignored);
    }
    for (const HandledSignal& entry : handledSignals) {
        if (entry.number == signalNumber) {
            ::sigaction(signalNumber, &entry.previous, nullptr);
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

// Async-signal-safe. A full pipe already tells of a change.
extern "C" void noteResize(int /*signalNumber*/) {
    const int savedErrno = errno;
    const char note = 1;
    const ssize_t ignored = ::write(resizePipe[1], &note, 1);
    static_cast<void>(ignored);
    errno = savedErrno;
}

// Installs the handlers that a living RawMode or SignalFarewell needs, and
// removes those that none needs any more.
void updateHandlers() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const HandledSignal& entry : handledSignals) {
        sigaddset(&blocked, entry.number);
    }
    for (HandledSignal& entry : handledSignals) {
        const bool wanted = rawActive != 0 || (farewellActive && entry.endsRun);
        if (wanted == entry.installed) {
            continue;
        }
        if (!wanted) {
            ::sigaction(entry.number, &entry.previous, nullptr);
            entry.installed = false;
            continue;
        }
        struct sigaction previous {};
        ::sigaction(entry.number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;  // an ignored signal stays ignored
        }
        entry.previous = previous;
        struct sigaction handler {};
        handler.sa_handler = entry.handler;
        handler.sa_mask = blocked;
        handler.sa_flags = entry.flags;
        ::sigaction(entry.number, &handler, nullptr);
        entry.installed = true;
    }
}

template <typename Flags>
void clearFlags(tcflag_t& field, Flags flags) {
    field &= ~static_cast<tcflag_t>(flags);
}

}  // namespace

SignalFarewell::SignalFarewell(int fd, std::string_view farewell) {
    signalState.farewellLength = 0;
    signalState.farewellFd = fd;
    const std::size_t length = std::min(farewell.size(), signalState.farewell.size() - 1);
    std::copy_n(farewell.begin(), length, signalState.farewell.begin());
    signalState.farewellLength = static_cast<std::sig_atomic_t>(length);
    farewellActive = true;
    updateHandlers();
}

SignalFarewell::~SignalFarewell() {
    signalState.farewellLength = 0;
    farewellActive = false;
    updateHandlers();
}

RawMode::RawMode(int fd) : fd_(fd) {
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
    rawApplied = 1;
    rawActive = 1;
    updateHandlers();
    // TCSANOW, not TCSAFLUSH: keys typed ahead stay to be read.
    ::tcsetattr(fd, TCSANOW, &raw);
    active_ = true;
}

int RawMode::resizeNotices() {
    if (resizePipe[0] < 0 && ::pipe2(resizePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        resizePipe = {-1, -1};
    }
    return resizePipe[0];
}

bool RawMode::takeResize() {
    bool changed = false;
    std::array<char, 64> notes{};
    while (resizePipe[0] >= 0 && ::read(resizePipe[0], notes.data(), notes.size()) > 0) {
        changed = true;
    }
    return changed;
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
    updateHandlers();
}

}  // namespace morvik
