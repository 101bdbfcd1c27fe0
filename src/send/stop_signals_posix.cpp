#include "send/stop_signals_posix.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <csignal>

#include "signals/ending_signals_posix.h"

namespace morvik::send {

namespace {

std::atomic<int> heldDevice{-1};

// The restorer of the ending signals: nothing more goes out, and the claim
// goes.
void releaseHeldDevice() noexcept {
    const int fd = heldDevice.exchange(-1);
    if (fd >= 0) {
        ::tcflush(fd, TCOFLUSH);
        ::ioctl(fd, TIOCNXCL);
    }
}

}  // namespace

void catchStopSignals() {
    static const EndingSignalRestorer kRelease(releaseHeldDevice);
    letOwnWritesFail(SIGPIPE);
    turnEndingSignalsIntoStopRequests();
}

int stopSignal() {
    return stopRequestSignal();
}

int stopDescriptor() {
    return stopRequestDescriptor();
}

void holdDevice(int fd) {
    heldDevice = fd;
}

}  // namespace morvik::send
