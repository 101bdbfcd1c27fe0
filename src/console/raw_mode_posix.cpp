#include "console/raw_mode_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

using Handler = void (*)(int);

extern "C" void restoreTerminalAndStop(int signalNumber);
extern "C" void reapplyRawOnContinue(int signalNumber);
extern "C" void noteResize(int signalNumber);

// A signal that RawMode or SignalFarewell handles, and what was there
// before it.
struct HandledSignal {
    int number;
    Handler handler;
    int flags;
    struct sigaction previous;
    bool installed;
};

// The signals that end the run restore the terminal through the restorers
// registered with their one handler (signals/); the stopping signals
// restore it for the stop, and SIGCONT makes it raw again. A stop
// and a continue interrupt what was waiting (no SA_RESTART): a read of keys
// in progress gives way, so that the reader sees the continue noted and
// draws its line again at once, not after the next key. A new window size,
// a stop while stops are deferred and every continue are noted on a pipe
// that the key reading watches.
std::array<HandledSignal, 5> handledSignals{{
    {SIGTSTP, restoreTerminalAndStop, 0, {}, false},
    {SIGTTIN, restoreTerminalAndStop, 0, {}, false},
    {SIGTTOU, restoreTerminalAndStop, 0, {}, false},
    {SIGCONT, reapplyRawOnContinue, 0, {}, false},
    {SIGWINCH, noteResize, SA_RESTART, {}, false},
}};

// What the signal handlers need; filled before rawActive is set.
struct SignalState {
    int fd = -1;
    termios saved{};
    termios raw{};
    int farewellFd = -1;
    std::array<char, 16> farewell{};
    volatile std::sig_atomic_t farewellLength = 0;
    std::array<char, 16> comeback{};
    volatile std::sig_atomic_t comebackLength = 0;
};

SignalState signalState;
// A RawMode lives: raw settings are wanted while the program runs in the
// foreground.
volatile std::sig_atomic_t rawActive = 0;
// The terminal has the raw settings, or is about to be given them.
volatile std::sig_atomic_t rawApplied = 0;
// SIGTSTP only notes the stop on the notice pipe.
volatile std::sig_atomic_t stopsDeferred = 0;
// The SIGCONT that ended a stop of our own is still to be handled (it waits
// in the mask while the stop returns), and the comeback is done already.
volatile std::sig_atomic_t continueHandled = 0;
// Written to by the SIGWINCH and SIGTSTP handlers, read by takeNotices:
// {read, write}.
std::array<int, 2> noticePipe{-1, -1};
constexpr char kResizeNote = 'W';
constexpr char kStopNote = 'Z';
constexpr char kContinueNote = 'C';
constexpr char kBell = '\a';

// Async-signal-safe.
bool inForeground() {
    return ::tcgetpgrp(signalState.fd) == ::getpgrp();
}

// Async-signal-safe: the parent of another process, from /proc/PID/stat
// ("PID (NAME) STATE PPID ..."); -1 where the system does not tell.
pid_t parentOf(pid_t pid) {
    std::array<char, 40> path{};
    constexpr std::string_view kProc = "/proc/";
    constexpr std::string_view kStat = "/stat";
    std::array<char, 12> digits{};
    std::size_t count = 0;
    for (auto n = static_cast<unsigned long>(pid); n > 0 && count < digits.size(); n /= 10) {
        digits.at(count++) = static_cast<char>('0' + n % 10);
    }
    std::size_t at = 0;
    for (const char c : kProc) {
        path.at(at++) = c;
    }
    while (count > 0) {
        path.at(at++) = digits.at(--count);
    }
    for (const char c : kStat) {
        path.at(at++) = c;
    }
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::array<char, 512> stat{};
    const ssize_t length = ::read(fd, stat.data(), stat.size());
    ::close(fd);
    if (length <= 0) {
        return -1;
    }
    const std::string_view text(stat.data(), static_cast<std::size_t>(length));
    const std::size_t close = text.rfind(')');
    // ") S " and then the parent's number.
    if (close == std::string_view::npos || close + 4 >= text.size()) {
        return -1;
    }
    pid_t parent = 0;
    bool any = false;
    for (std::size_t i = close + 4; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        parent = parent * 10 + (text[i] - '0');
        any = true;
    }
    return any ? parent : -1;
}

// Async-signal-safe. A stopped program comes back only when something
// continues it: a shell with job control, which is the parent of a process
// of the group, in another group of the same session. Otherwise the group
// is orphaned, as the system calls it, and a stop would last for good (no
// shell at all: `xterm -e`, `ssh -t host cmd`, a session the program leads).
// The program's own parent may be of its group (`sh -c`, a script run by
// the shell): then that one's parent counts, and so on up.
bool someoneCanContinue() {
    constexpr int kMostAncestors = 16;
    const pid_t session = ::getsid(0);
    const pid_t group = ::getpgrp();
    pid_t ancestor = ::getppid();
    for (int i = 0; i < kMostAncestors && ancestor > 1 && session >= 0; ++i) {
        if (::getsid(ancestor) != session) {
            return false;
        }
        const pid_t itsGroup = ::getpgid(ancestor);
        if (itsGroup < 0) {
            return false;
        }
        if (itsGroup != group) {
            return true;
        }
        ancestor = parentOf(ancestor);
    }
    return false;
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
// Given again on every continue in the foreground: whoever had the terminal
// meanwhile (a shell, after `kill -STOP`) may have put its own settings.
void reapplyRawSettings() {
    if (rawActive == 0) {
        return;
    }
    if (inForeground()) {
        rawApplied = 1;
        ::tcsetattr(signalState.fd, TCSANOW, &signalState.raw);
    } else {
        rawApplied = 0;
    }
}

// Async-signal-safe.
void writeBytes(int fd, const std::array<char, 16>& bytes, std::sig_atomic_t length) {
    if (length > 0) {
        const ssize_t ignored = ::write(fd, bytes.data(), static_cast<std::size_t>(length));
        static_cast<void>(ignored);
    }
}

// Async-signal-safe: a full pipe already holds notes enough.
bool note(char what) {
    return noticePipe[1] >= 0 && ::write(noticePipe[1], &what, 1) == 1;
}

// Async-signal-safe: continued, with the terminal raw again and the colour
// back when in the foreground; the reader of the notices draws its line.
void comeBack() {
    reapplyRawSettings();
    if (inForeground()) {
        writeBytes(signalState.farewellFd, signalState.comeback, signalState.comebackLength);
    }
    note(kContinueNote);
}

// Restorers of the ending signals: the terminal's own settings, then its
// colour (registered in that order when the colour came first).
// When an answer the terminal still owes (to a cursor or colour request)
// is due at the latest, in milliseconds of the monotonic clock; 0: none.
std::atomic<std::int64_t> replyDue{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Async-signal-safe.
std::int64_t monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Async-signal-safe. An answer still owed is waited for until it is due
// and read with whatever comes meanwhile (the run is ending), so that it is
// neither echoed nor left for the next program.
void readOwedReply() {
    constexpr int kMostReads = 16;
    std::array<char, 256> bytes{};
    for (int reads = 0; reads < kMostReads; ++reads) {
        const std::int64_t left = replyDue.load() - monotonicMilliseconds();
        if (left <= 0) {
            break;
        }
        pollfd ready{signalState.fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left, 1000))) <= 0 ||
            ::read(signalState.fd, bytes.data(), bytes.size()) <= 0) {
            break;
        }
    }
    replyDue = 0;
}

void restoreSettingsAtEnd() noexcept {
    rawActive = 0;
    if (rawApplied != 0) {
        readOwedReply();
    }
    restoreSavedSettings();
}

void writeFarewellAtEnd() noexcept {
    writeBytes(signalState.farewellFd, signalState.farewell, signalState.farewellLength);
    signalState.farewellLength = 0;  // once is enough
}

// Async-signal-safe. The program stops with the terminal's own settings and
// colour. SIGSTOP stops it for real; the caller has made sure that someone
// can continue it. When continued, the raw settings and the colour come
// back; the SIGCONT that continued it waits in the mask meanwhile, and is
// then passed over.
void stopWithOwnSettings() {
    if (inForeground()) {
        restoreSavedSettings();
        writeBytes(signalState.farewellFd, signalState.farewell, signalState.farewellLength);
    } else {
        rawApplied = 0;  // not yet given them (SIGTTOU), or no longer ours
    }
    ::raise(SIGSTOP);
    continueHandled = 1;
    comeBack();
}

// Where nothing could continue the program, the stop key rings the bell
// and the stopping signals do nothing, as the system does for an orphaned
// group. While stops are deferred, the reader of the notices stops (or
// rings) when it can leave the screen tidy.
extern "C" void restoreTerminalAndStop(int signalNumber) {
    const int savedErrno = errno;
    if (signalNumber == SIGTSTP && stopsDeferred != 0 && note(kStopNote)) {
        errno = savedErrno;
        return;
    }
    if (someoneCanContinue()) {
        stopWithOwnSettings();
    } else if (signalNumber == SIGTSTP && inForeground()) {
        const ssize_t ignored = ::write(signalState.fd, &kBell, 1);
        static_cast<void>(ignored);
    }
    errno = savedErrno;
}

// Every continue: after a stop by the handler above, and after one it did
// not see (SIGSTOP from outside), or a job brought back from the background.
extern "C" void reapplyRawOnContinue(int /*signalNumber*/) {
    const int savedErrno = errno;
    if (continueHandled != 0) {
        continueHandled = 0;
        errno = savedErrno;
        return;
    }
    comeBack();
    errno = savedErrno;
}

extern "C" void noteResize(int /*signalNumber*/) {
    const int savedErrno = errno;
    note(kResizeNote);
    errno = savedErrno;
}

// Installs the handlers that a living RawMode or SignalFarewell needs, and
// removes those that none needs any more.
void updateHandlers() {
    sigset_t blocked = endingSignalSet();
    for (const HandledSignal& entry : handledSignals) {
        sigaddset(&blocked, entry.number);
    }
    for (HandledSignal& entry : handledSignals) {
        const bool wanted = rawActive != 0;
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

// The byte of Ctrl-C, and the value that turns a control character off.
constexpr cc_t kLineBreakByte = 0x03;
constexpr cc_t kDisabled = _POSIX_VDISABLE;

template <typename Flags>
void clearFlags(tcflag_t& field, Flags flags) {
    field &= ~static_cast<tcflag_t>(flags);
}

}  // namespace

SignalFarewell::SignalFarewell(int fd, std::string_view farewell) {
    const EndingSignalsBlocked blocked;
    signalState.farewellLength = 0;
    signalState.farewellFd = fd;
    const std::size_t length = std::min(farewell.size(), signalState.farewell.size() - 1);
    std::copy_n(farewell.begin(), length, signalState.farewell.begin());
    signalState.farewellLength = static_cast<std::sig_atomic_t>(length);
    restorer_.emplace(writeFarewellAtEnd);
}

void SignalFarewell::setReturn(std::string_view bytes) {
    signalState.comebackLength = 0;
    const std::size_t length = std::min(bytes.size(), signalState.comeback.size() - 1);
    std::copy_n(bytes.begin(), length, signalState.comeback.begin());
    signalState.comebackLength = static_cast<std::sig_atomic_t>(length);
}

SignalFarewell::~SignalFarewell() {
    restorer_.reset();
    signalState.farewellLength = 0;
    signalState.comebackLength = 0;
}

RawMode::RawMode(int fd, Input input) : fd_(fd) {
    if (rawActive != 0 || ::tcgetattr(fd, &saved_) != 0) {
        return;
    }
    termios raw = saved_;
    if (input == Input::Keys) {
        clearFlags(raw.c_iflag, BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
        clearFlags(raw.c_oflag, OPOST);
        clearFlags(raw.c_lflag, ECHO | ECHONL | ICANON | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
    } else {
        // The kernel's own line editing and echo, which are right whatever
        // column the line starts in. Ctrl-C ends the line as its last byte;
        // Ctrl-D is no end of the input.
        raw.c_iflag |= ICRNL;
        clearFlags(raw.c_iflag, INLCR | IGNCR);
        raw.c_oflag |= OPOST | ONLCR;
        // Control keys are echoed as ^X, so that the screen shows what the
        // line takes, an arrow key's sequence too.
        raw.c_lflag |= ECHO | ECHOE | ECHOK | ECHOCTL | ICANON | IEXTEN | NOFLSH;
        raw.c_cc[VEOL] = kLineBreakByte;
        raw.c_cc[VEOL2] = kDisabled;
        raw.c_cc[VEOF] = kDisabled;
    }
    // Ctrl-Z suspends, as in the shell; Ctrl-C and Ctrl-\ are keys.
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = kDisabled;
    raw.c_cc[VQUIT] = kDisabled;

    signalState.fd = fd;
    signalState.saved = saved_;
    signalState.raw = raw;
    rawApplied = 1;
    rawActive = 1;
    restorer_.emplace(restoreSettingsAtEnd);
    updateHandlers();
    // TCSANOW, not TCSAFLUSH: keys typed ahead stay to be read.
    ::tcsetattr(fd, TCSANOW, &raw);
    active_ = true;
}

int RawMode::notices() {
    if (noticePipe[0] < 0 && ::pipe2(noticePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        noticePipe = {-1, -1};
    }
    return noticePipe[0];
}

RawMode::Notices RawMode::takeNotices() {
    Notices notices;
    std::array<char, 64> notes{};
    for (;;) {
        const ssize_t count =
            noticePipe[0] < 0 ? -1 : ::read(noticePipe[0], notes.data(), notes.size());
        if (count <= 0) {
            return notices;
        }
        for (ssize_t i = 0; i < count; ++i) {
            const char what = notes.at(static_cast<std::size_t>(i));
            notices.resized = notices.resized || what == kResizeNote;
            notices.stopWanted = notices.stopWanted || what == kStopNote;
            notices.continued = notices.continued || what == kContinueNote;
        }
    }
}

void RawMode::deferStops(bool defer) {
    if (!active_) {
        return;
    }
    if (defer) {
        // Without the pipe, stops are taken at once.
        stopsDeferred = notices() >= 0 ? 1 : 0;
        return;
    }
    stopsDeferred = 0;
    // A stop noted and not yet taken is taken now; a resize noted goes with
    // the line that is done.
    if (takeNotices().stopWanted && !stop()) {
        const ssize_t ignored = ::write(fd_, &kBell, 1);
        static_cast<void>(ignored);
    }
}

std::string RawMode::takeTypedLine() {
    std::string typed;
    termios now{};
    if (!active_ || !inForeground() || ::tcgetattr(fd_, &now) != 0 || (now.c_lflag & ICANON) == 0) {
        return typed;
    }
    // Out of canonical mode, the line's bytes can be read as they are.
    termios reading = now;
    clearFlags(reading.c_lflag, ICANON | ECHO);
    reading.c_cc[VMIN] = 0;
    reading.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &reading);
    std::array<char, 256> bytes{};
    for (;;) {
        const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        typed.append(bytes.data(), static_cast<std::size_t>(count));
    }
    ::tcsetattr(fd_, TCSANOW, &now);
    return typed;
}

std::size_t RawMode::giveBackLine(std::string_view bytes) {
    std::size_t given = 0;
    for (char byte : bytes) {
        if (::ioctl(fd_, TIOCSTI, &byte) != 0) {
            break;
        }
        ++given;
    }
    return given;
}

void RawMode::replyOwedUntil(std::optional<std::chrono::steady_clock::time_point> due) {
    // The steady clock is the monotonic clock here.
    replyDue =
        due ? std::chrono::duration_cast<std::chrono::milliseconds>(due->time_since_epoch()).count()
            : 0;
}

bool RawMode::canBeContinued() {
    return someoneCanContinue();
}

bool RawMode::inForeground() const {
    return active_ && ::tcgetpgrp(fd_) == ::getpgrp();
}

bool RawMode::waitForForeground() {
    while (active_ && !inForeground()) {
        if (!stop()) {
            return false;
        }
    }
    return active_;
}

bool RawMode::stop() {
    if (!active_ || !someoneCanContinue()) {
        return false;
    }
    sigset_t stopping;
    sigset_t previous;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTSTP);
    sigaddset(&stopping, SIGTTIN);
    sigaddset(&stopping, SIGTTOU);
    sigaddset(&stopping, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &stopping, &previous);
    stopWithOwnSettings();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

RawMode::~RawMode() {
    restore();
}

void RawMode::restore() {
    if (!active_) {
        return;
    }
    active_ = false;
    stopsDeferred = 0;
    rawActive = 0;  // a stop from here on does not bring the raw settings back
    ::tcsetattr(fd_, TCSANOW, &saved_);
    rawApplied = 0;
    restorer_.reset();
    updateHandlers();
}

}  // namespace morvik
