#include "files/file_being_written_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace morvik {

namespace {

extern "C" void removeFilesAndResignal(int signalNumber);

// A signal whose default ends the program, and what was there before.
struct EndingSignal {
    int number;
    struct sigaction previous;
    bool installed;
    // Passed on once since it was installed: a handler put over this one
    // whose earlier action is this one again would pass it back and forth.
    volatile std::sig_atomic_t passedOn;
};

// SIGKILL and SIGSTOP cannot be caught; the faults (SIGSEGV, SIGBUS, ...)
// are left to the sanitizers and the system.
std::array<EndingSignal, 13> endingSignals{{
    {SIGTERM, {}, false, 0},
    {SIGINT, {}, false, 0},
    {SIGHUP, {}, false, 0},
    {SIGQUIT, {}, false, 0},
    {SIGPIPE, {}, false, 0},
    {SIGALRM, {}, false, 0},
    {SIGUSR1, {}, false, 0},
    {SIGUSR2, {}, false, 0},
    {SIGXCPU, {}, false, 0},
    {SIGXFSZ, {}, false, 0},
    {SIGVTALRM, {}, false, 0},
    {SIGPROF, {}, false, 0},
    {SIGABRT, {}, false, 0},
}};

// A recorded file: the name is complete before `recorded` is set and stays
// untouched until it is cleared. `taken` belongs to the program, not the
// handler.
struct Slot {
    std::array<char, 256> name;
    volatile std::sig_atomic_t recorded;
    bool taken;
};

std::array<Slot, 4> slots{};
int living = 0;

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const EndingSignal& entry : endingSignals) {
        sigaddset(&set, entry.number);
    }
    return set;
}

// Holds the ending signals back for its lifetime.
class HeldSignals {
  public:
    HeldSignals() {
        const sigset_t set = endingSet();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~HeldSignals() {
        const int savedErrno = errno;
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
        errno = savedErrno;
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t previous_{};
};

extern "C" void removeFilesAndResignal(int signalNumber) {
    const int savedErrno = errno;
    for (Slot& slot : slots) {
        if (slot.recorded != 0) {
            slot.recorded = 0;
            ::unlink(slot.name.data());
        }
    }
    struct sigaction earlier {};
    earlier.sa_handler = SIG_DFL;
    for (EndingSignal& entry : endingSignals) {
        if (entry.number == signalNumber && entry.installed && entry.passedOn == 0) {
            earlier = entry.previous;
            entry.passedOn = 1;
        }
    }
    ::sigaction(signalNumber, &earlier, nullptr);
    // Delivered with the earlier action once this handler returns.
    ::raise(signalNumber);
    errno = savedErrno;
}

bool isIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool isThisHandler(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == removeFilesAndResignal;
}

// One call per signal puts the handler in and gives what was there; the
// signals are held back meanwhile, so that an ignored one that is put back
// at once never meets the handler.
void installHandlers() {
    const HeldSignals held;
    struct sigaction handler {};
    handler.sa_handler = removeFilesAndResignal;
    handler.sa_mask = endingSet();
    handler.sa_flags = SA_RESTART;
    for (EndingSignal& entry : endingSignals) {
        struct sigaction previous {};
        ::sigaction(entry.number, &handler, &previous);
        if (isIgnored(previous)) {
            ::sigaction(entry.number, &previous, nullptr);  // an ignored signal stays ignored
            continue;
        }
        // Still there from an earlier file, given back by a handler that
        // was put over it: its earlier action is the one kept then.
        if (!isThisHandler(previous)) {
            entry.previous = previous;
        }
        entry.passedOn = 0;
        entry.installed = true;
    }
}

// Where a handler was put over this one, it is put back: that handler
// passes the signal on to this one, and this one to its own earlier action.
void removeHandlers() {
    const HeldSignals held;
    for (EndingSignal& entry : endingSignals) {
        if (!entry.installed) {
            continue;
        }
        struct sigaction current {};
        ::sigaction(entry.number, &entry.previous, &current);
        if (isThisHandler(current)) {
            entry.installed = false;
        } else {
            ::sigaction(entry.number, &current, nullptr);
        }
    }
}

}  // namespace

FileBeingWritten::FileBeingWritten() {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots.at(i).taken) {
            slots.at(i).taken = true;
            slot_ = static_cast<int>(i);
            break;
        }
    }
    if (living++ == 0) {
        installHandlers();
    }
}

FileBeingWritten::~FileBeingWritten() {
    forget();
    if (slot_ >= 0) {
        slots.at(static_cast<std::size_t>(slot_)).taken = false;
    }
    if (--living == 0) {
        removeHandlers();
    }
}

int FileBeingWritten::create(const std::string& path, mode_t mode) {
    const HeldSignals held;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    // A name too long to keep whole is not kept: a cut name could be
    // another file's.
    if (fd >= 0 && slot_ >= 0 && path.size() < slots.at(0).name.size()) {
        Slot& slot = slots.at(static_cast<std::size_t>(slot_));
        path.copy(slot.name.data(), path.size());
        slot.name.at(path.size()) = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.recorded = 1;
    }
    return fd;
}

void FileBeingWritten::forget() noexcept {
    if (slot_ >= 0) {
        slots.at(static_cast<std::size_t>(slot_)).recorded = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

}  // namespace morvik
