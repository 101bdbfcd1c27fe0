#include "send/stop_signals_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace morvik::send {

namespace {

volatile std::sig_atomic_t requested = 0;
std::atomic<int> heldDevice{-1};
std::array<int, 2> wakePipe{-1, -1};

// Signals whose default is to end the program, which come from outside.
constexpr std::array kStopSignals{SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGXFSZ, SIGSTKFLT};
// Faults of the program itself: the instruction would fault again.
constexpr std::array kFaultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

std::array<struct sigaction, _NSIG> previous{};

extern "C" void noteStop(int signalNumber) {
    const int saved = errno;
    if (requested == 0) {
        requested = signalNumber;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

extern "C" void releaseOnFault(int signalNumber) {
    const int fd = heldDevice.exchange(-1);
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
    }
    // The handler that was there before (a sanitizer's, or the default)
    // meets the fault again when the instruction runs again, or the raise.
    ::sigaction(signalNumber, &previous[static_cast<std::size_t>(signalNumber)], nullptr);
    if (signalNumber == SIGABRT || signalNumber == SIGTRAP || signalNumber == SIGSYS) {
        ::raise(signalNumber);
    }
}

void install(int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, &previous[static_cast<std::size_t>(signalNumber)]);
}

}  // namespace

void catchStopSignals() {
    if (wakePipe[0] >= 0) {
        return;
    }
    if (::pipe2(wakePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe = {-1, -1};
    }
    // Without SA_RESTART a stop also interrupts a call that blocks.
    for (const int signalNumber : kStopSignals) {
        install(signalNumber, noteStop, 0);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        install(signalNumber, noteStop, 0);
    }
    for (const int signalNumber : kFaultSignals) {
        install(signalNumber, releaseOnFault, static_cast<int>(SA_NODEFER | SA_RESETHAND));
    }
}

int stopSignal() {
    return requested;
}

int stopDescriptor() {
    return wakePipe[0];
}

void holdDevice(int fd) {
    heldDevice = fd;
}

}  // namespace morvik::send
