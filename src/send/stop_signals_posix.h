// How morvik-send ends on POSIX by a signal. Every signal that would end the
// program (signals/ending_signals_posix.h) asks the run to stop, so that it
// unwinds, releases the device and reports, and then ends by that signal. A
// real fault, or abort(), releases the device held, throws away what the
// driver still holds to send, and ends the program at once. Only SIGKILL and
// SIGSTOP cannot be caught: a SIGKILL leaves the device in exclusive mode
// until it is opened and released again.
#pragma once

namespace morvik::send {

// Turns the signals into stop requests, once. SIGPIPE that a write of the
// report brings only fails the write.
void catchStopSignals();

// The signal that asked the run to stop, 0 before one has.
int stopSignal();

// A descriptor that becomes readable once a stop was asked for, for the
// waits to poll beside what they wait for.
int stopDescriptor();

// The device whose exclusive claim an end at once must release, and whose
// output waiting to be sent it throws away; -1 for none.
void holdDevice(int fd);

}  // namespace morvik::send
