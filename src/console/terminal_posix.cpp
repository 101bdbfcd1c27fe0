#include "console/terminal_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace morvik {

namespace {

constexpr std::size_t kDefaultWidth = 80;

constexpr std::array<int, 4> kRestoringSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// What the signal handler needs; filled before rawActive is set.
struct SignalState {
    int fd = -1;
    termios saved{};
    int farewellFd = -1;
    std::array<char, 16> farewell{};
    std::size_t farewellLength = 0;
    std::array<struct sigaction, kRestoringSignals.size()> previous{};
    std::array<bool, kRestoringSignals.size()> installed{};
};

SignalState signalState;
volatile std::sig_atomic_t rawActive = 0;

extern "C" void restoreTerminalAndResignal(int signalNumber) {
    const int savedErrno = errno;
    if (rawActive != 0) {
        rawActive = 0;
        ::tcsetattr(signalState.fd, TCSANOW, &signalState.saved);
        if (signalState.farewellLength > 0) {
            const ssize_t ignored = ::write(signalState.farewellFd, signalState.farewell.data(),
                                            signalState.farewellLength);
            static_cast<void>(ignored);
        }
    }
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
        if (kRestoringSignals.at(i) == signalNumber) {
            ::sigaction(signalNumber, &signalState.previous.at(i), nullptr);
        }
    }
    // Delivered with the previous handler once this one returns.
    ::raise(signalNumber);
    errno = savedErrno;
}

void installHandlers() {
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
        struct sigaction previous {};
        ::sigaction(kRestoringSignals.at(i), nullptr, &previous);
        signalState.installed.at(i) = false;
        if (previous.sa_handler == SIG_IGN) {
            continue;  // an ignored signal stays ignored
        }
        signalState.previous.at(i) = previous;
        struct sigaction handler {};
        handler.sa_handler = restoreTerminalAndResignal;
        sigemptyset(&handler.sa_mask);
        for (const int other : kRestoringSignals) {
            sigaddset(&handler.sa_mask, other);
        }
        handler.sa_flags = 0;
        ::sigaction(kRestoringSignals.at(i), &handler, nullptr);
        signalState.installed.at(i) = true;
    }
}

void removeHandlers() {
    for (std::size_t i = 0; i < kRestoringSignals.size(); ++i) {
        if (signalState.installed.at(i)) {
            ::sigaction(kRestoringSignals.at(i), &signalState.previous.at(i), nullptr);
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
    signalState.fd = fd;
    signalState.saved = saved_;
    signalState.farewellFd = farewellFd;
    signalState.farewellLength = std::min(farewell.size(), signalState.farewell.size() - 1);
    std::copy_n(farewell.begin(), signalState.farewellLength, signalState.farewell.begin());
    installHandlers();
    rawActive = 1;

    termios raw = saved_;
    clearFlags(raw.c_iflag, BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
    clearFlags(raw.c_oflag, OPOST);
    clearFlags(raw.c_lflag, ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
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
    ::tcsetattr(fd_, TCSANOW, &saved_);
    rawActive = 0;
    removeHandlers();
}

}  // namespace morvik
