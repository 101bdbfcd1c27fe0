// The signals that end morvik-send on POSIX. Every signal whose default
// would end the program is caught: the asynchronous ones (Ctrl-C, a
// hang-up, a termination, SIGQUIT, SIGUSR1, SIGALRM, ...) ask the run to
// stop, so that it unwinds and releases the device; a fault (SIGSEGV,
// SIGABRT, ...) releases the device held and then ends the program as it
// would have. Only SIGKILL and SIGSTOP cannot be caught: a SIGKILL leaves
// the device in exclusive mode until it is opened and released again.
#pragma once

namespace morvik::send {

// Installs the handlers, once; SIGPIPE is left as it is.
void catchStopSignals();

// The signal that asked the run to stop, 0 before one has.
int stopSignal();

// A descriptor that becomes readable once a stop was asked for, for the
// waits to poll beside what they wait for.
int stopDescriptor();

// The device whose exclusive claim a fault must release; -1 for none.
void holdDevice(int fd);

}  // namespace morvik::send
