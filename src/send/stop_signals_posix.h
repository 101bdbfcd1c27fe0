// How morvik-send ends on POSIX by a signal. Every signal that would end the
// program (signals/ending_signals_posix.h) asks the run to stop, so that it
// unwinds, releases the device and reports, and then ends by that signal. A
// real fault, or abort(), ends the program at once, after the serial line's
// restorer has released the device (serial/serial_line_posix.h). Only
// SIGKILL and SIGSTOP cannot be caught: a SIGKILL leaves the device in
// exclusive mode until it is opened and released again.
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

}  // namespace morvik::send
