// The signals that end the program on POSIX, in one place: the one list of
// them, the one handler that catches them, and what the parts of the
// program ask of it. No other part installs a handler for these signals.
//
// While a part needs it, every signal of the list that is not ignored is
// caught (a signal ignored when it would be caught stays ignored). When one
// comes, the restorers registered run, the last registered first; then the
// action that was there before is put back and the signal raised again, so
// that the program ends as that signal ends it and its exit status names the
// signal. A restorer must be async-signal-safe and may run more than once.
//
// A program that unwinds on a stop (morvik-send) turns the signals into stop
// requests: the signal is noted, a descriptor becomes readable, and the run
// ends by that signal once it has unwound (endByStopRequest). A real fault
// (a SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP or SIGSYS that the system
// raised for an instruction, not one sent with kill) and SIGABRT (abort())
// still end the program at once: it cannot go on.
//
// SIGKILL and SIGSTOP cannot be caught; the job-control signals (SIGTSTP,
// SIGTTIN, SIGTTOU, SIGCONT) stop or continue the program and are the
// console's.
#pragma once

#include <csignal>

#include <span>

namespace morvik {

// Every signal whose default action ends the process and that can be
// caught, in the order of their numbers, the real-time signals
// (SIGRTMIN..SIGRTMAX) last.
[[nodiscard]] std::span<const int> endingSignals();

// The same as a set.
[[nodiscard]] sigset_t endingSignalSet();

// Puts something back when an ending signal comes: the terminal, a file, a
// device. Async-signal-safe; it may run more than once.
using Restorer = void (*)() noexcept;

// While one of these lives, its restorer runs when an ending signal ends the
// program. Up to 16 may live at once; a seventeenth restores nothing.
class EndingSignalRestorer {
  public:
    explicit EndingSignalRestorer(Restorer restorer);
    ~EndingSignalRestorer();
    EndingSignalRestorer(const EndingSignalRestorer&) = delete;
    EndingSignalRestorer& operator=(const EndingSignalRestorer&) = delete;

  private:
    Restorer restorer_;
    bool registered_ = false;
};

// While one of these lives, the ending signals are held back (the process's
// signal mask); those that came meanwhile are delivered when it ends.
class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked() noexcept;
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

  private:
    sigset_t previous_{};
};

// From now on SIGPIPE or SIGXFSZ that the program's own write brings (to a
// pipe whose reader is gone, past the file-size limit) does not end it: the
// write fails instead (EPIPE, EFBIG). The same signal sent by another
// process ends the program like any ending signal.
void letOwnWritesFail(int signalNumber);

// From now on, for the rest of the program, an ending signal asks the run to
// stop instead of ending it (see above). Calls that block are interrupted.
void turnEndingSignalsIntoStopRequests();

// The signal that asked the run to stop; 0 before one has.
[[nodiscard]] int stopRequestSignal();

// A descriptor that becomes readable once a stop was asked for, for the
// waits to poll beside what they wait for; -1 before stop requests are
// turned on, or when no descriptor could be made.
[[nodiscard]] int stopRequestDescriptor();

// Ends the program by the signal that asked the run to stop, after the
// restorers have run, with the action that was there before that signal
// was caught. Returns when no stop was asked for, or when that earlier
// action lets the program go on.
void endByStopRequest();

}  // namespace morvik
