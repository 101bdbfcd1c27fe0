#include "signals/ending_signals_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace morvik {

namespace {

constexpr std::size_t kMostSignals = 64;

struct SignalList {
    std::array<int, kMostSignals> numbers{};
    std::size_t count = 0;
};

const SignalList& theList() {
    static const SignalList kList = [] {
        SignalList made;
        const auto add = [&made](int number) {
            if (made.count < made.numbers.size()) {
                made.numbers.at(made.count++) = number;
            }
        };
        for (const int number : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                 SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM}) {
            add(number);
        }
#ifdef SIGSTKFLT
        add(SIGSTKFLT);
#endif
        for (const int number : {SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
            add(number);
        }
#ifdef SIGIO
        add(SIGIO);
#endif
#ifdef SIGPWR
        add(SIGPWR);
#endif
        add(SIGSYS);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            add(number);
        }
        return made;
    }();
    return kList;
}

// What the handler knows of each signal, by its number. `earlier` is
// complete before `caught` is set; the program changes both only with the
// ending signals held back.
std::array<struct sigaction, NSIG> earlier{};
std::array<volatile std::sig_atomic_t, NSIG> caught{};
// SIGPIPE and SIGXFSZ that the program's own writes bring are no end.
std::array<volatile std::sig_atomic_t, NSIG> ownWritesFail{};

constexpr std::size_t kMostRestorers = 16;
std::array<Restorer, kMostRestorers> restorers{};
volatile std::sig_atomic_t restorerCount = 0;

volatile std::sig_atomic_t stopRequests = 0;
volatile std::sig_atomic_t requested = 0;
std::array<int, 2> wakePipe{-1, -1};

extern "C" void onEndingSignal(int signalNumber, siginfo_t* info, void* context);

bool isOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onEndingSignal;
}

bool isIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Raised by the system for an instruction of the program, not sent.
bool isRealFault(int signalNumber, const siginfo_t* info) {
    const bool faultSignal = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                             signalNumber == SIGFPE || signalNumber == SIGILL ||
                             signalNumber == SIGTRAP || signalNumber == SIGSYS;
    return faultSignal && info != nullptr && info->si_code > 0;
}

// The instruction that faulted runs again once the handler returns, and
// faults again with the earlier action in place, which then sees the fault
// itself (a sanitizer's report names it).
bool faultsAgain(int signalNumber, const siginfo_t* info) {
    if (info->si_code == SI_KERNEL) {
        return false;
    }
    switch (signalNumber) {
        case SIGSEGV:
        case SIGFPE:
        case SIGILL:
            return true;
        case SIGBUS:
            return info->si_code != BUS_MCEERR_AO;  // reported, not met by an instruction
        default:
            return false;
    }
}

// Async-signal-safe.
void runRestorers() {
    for (std::sig_atomic_t i = restorerCount; i > 0; --i) {
        const Restorer restorer = restorers.at(static_cast<std::size_t>(i - 1));
        if (restorer != nullptr) {
            restorer();
        }
    }
}

// Async-signal-safe. The action that was there before this one was put in;
// a signal caught again later starts from what is there then.
void putBackEarlier(int signalNumber) {
    const auto index = static_cast<std::size_t>(signalNumber);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    if (caught.at(index) != 0) {
        action = earlier.at(index);
        caught.at(index) = 0;
    }
    ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void onEndingSignal(int signalNumber, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    const auto index = static_cast<std::size_t>(signalNumber);
    const bool ownWrite = info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
    if (ownWrite && ownWritesFail.at(index) != 0) {
        errno = savedErrno;
        return;
    }
    const bool fault = isRealFault(signalNumber, info);
    // After abort() the program cannot go on: abort() ends it anyway.
    if (stopRequests != 0 && !fault && signalNumber != SIGABRT) {
        if (requested == 0) {
            requested = signalNumber;
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
        errno = savedErrno;
        return;
    }
    runRestorers();
    putBackEarlier(signalNumber);
    if (!fault || !faultsAgain(signalNumber, info)) {
        // Delivered with the earlier action once this handler returns.
        ::raise(signalNumber);
    }
    errno = savedErrno;
}

// What the handler is installed with. While it runs, the other ending
// signals and the stopping ones wait: no stop comes between putting things
// back and the end.
struct sigaction ourAction() {
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    action.sa_mask = endingSignalSet();
    for (const int stopping : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) {
        sigaddset(&action.sa_mask, stopping);
    }
    // With stop requests a blocking call is interrupted, so that the run
    // notices the stop.
    action.sa_flags = SA_SIGINFO | (stopRequests != 0 ? 0 : SA_RESTART);
    return action;
}

bool wanted(std::size_t index) {
    return restorerCount > 0 || stopRequests != 0 || ownWritesFail.at(index) != 0;
}

// Catches the signals that some part needs caught and gives back those that
// none needs any more. Where a handler was put over this one meanwhile, it is
// left in place: it passes the signal on to this one, and this one to its own
// earlier action. `renewed`: the flags have changed.
void updateHandlers(bool renewed) {
    const EndingSignalsBlocked blocked;
    const struct sigaction ours = ourAction();
    for (const int signalNumber : endingSignals()) {
        const auto index = static_cast<std::size_t>(signalNumber);
        const bool isCaught = caught.at(index) != 0;
        if (wanted(index) && !isCaught) {
            struct sigaction previous {};
            ::sigaction(signalNumber, &ours, &previous);
            if (isIgnored(previous)) {
                ::sigaction(signalNumber, &previous, nullptr);  // an ignored signal stays ignored
                continue;
            }
            // Still ours, given back by a handler that was put over it: its
            // earlier action is the one kept then.
            if (!isOurs(previous)) {
                earlier.at(index) = previous;
            }
            caught.at(index) = 1;
        } else if (wanted(index) && renewed) {
            struct sigaction current {};
            ::sigaction(signalNumber, nullptr, &current);
            if (isOurs(current)) {
                ::sigaction(signalNumber, &ours, nullptr);
            }
        } else if (!wanted(index) && isCaught) {
            struct sigaction current {};
            ::sigaction(signalNumber, &earlier.at(index), &current);
            if (isOurs(current)) {
                caught.at(index) = 0;
            } else {
                ::sigaction(signalNumber, &current, nullptr);
            }
        }
    }
}

}  // namespace

std::span<const int> endingSignals() {
    const SignalList& list = theList();
    return {list.numbers.data(), list.count};
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : endingSignals()) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

EndingSignalRestorer::EndingSignalRestorer(Restorer restorer) : restorer_(restorer) {
    {
        const EndingSignalsBlocked blocked;
        if (restorerCount < static_cast<std::sig_atomic_t>(kMostRestorers)) {
            restorers.at(static_cast<std::size_t>(restorerCount)) = restorer;
            restorerCount = restorerCount + 1;
            registered_ = true;
        }
    }
    updateHandlers(false);
}

EndingSignalRestorer::~EndingSignalRestorer() {
    if (!registered_) {
        return;
    }
    {
        const EndingSignalsBlocked blocked;
        // The latest registration of this restorer goes; those after it move
        // down and keep their order.
        auto count = static_cast<std::size_t>(restorerCount);
        for (std::size_t i = count; i > 0; --i) {
            if (restorers.at(i - 1) == restorer_) {
                for (std::size_t j = i - 1; j + 1 < count; ++j) {
                    restorers.at(j) = restorers.at(j + 1);
                }
                restorers.at(count - 1) = nullptr;
                restorerCount = static_cast<std::sig_atomic_t>(count - 1);
                break;
            }
        }
    }
    updateHandlers(false);
}

EndingSignalsBlocked::EndingSignalsBlocked() noexcept {
    const sigset_t set = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
    const int savedErrno = errno;
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = savedErrno;
}

void letOwnWritesFail(int signalNumber) {
    if (signalNumber <= 0 || signalNumber >= NSIG) {
        return;
    }
    ownWritesFail.at(static_cast<std::size_t>(signalNumber)) = 1;
    updateHandlers(false);
}

void turnEndingSignalsIntoStopRequests() {
    if (stopRequests != 0) {
        return;
    }
    if (::pipe2(wakePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe = {-1, -1};
    }
    stopRequests = 1;
    updateHandlers(true);
}

int stopRequestSignal() {
    return requested;
}

int stopRequestDescriptor() {
    return wakePipe[0];
}

void endByStopRequest() {
    const int signalNumber = requested;
    if (signalNumber == 0) {
        return;
    }
    const EndingSignalsBlocked blocked;
    runRestorers();
    putBackEarlier(signalNumber);
    // Delivered with the earlier action as the signals are let through.
    ::raise(signalNumber);
}

}  // namespace morvik
