/*
 * Forwards to the shared signal module: SIGPIPE is handled first, then the ending signals become
 * stop requests.
 */
#include "send/stop_signals_posix.h"

#include <csignal>

#include "signals/ending_signals_posix.h"

namespace morvik::send {

void catchStopSignals() {
    letOwnWritesFail(SIGPIPE);
    turnEndingSignalsIntoStopRequests();
}

int stopSignal() {
    return stopRequestSignal();
}

int stopDescriptor() {
    return stopRequestDescriptor();
}

}  // namespace morvik::send
