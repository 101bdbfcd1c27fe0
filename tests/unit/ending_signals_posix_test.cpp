// The one handler of the signals that end a run: its list, the restorers in
// reverse order, the end by the signal itself, real faults, the stop
// requests and the blocker. Each end is met in a child process.
#include "signals/ending_signals_posix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <string>

namespace morvik {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// AddressSanitizer's own handlers of these are the earlier actions: they
// report and exit instead of ending by the signal.
bool sanitizerTakes(int signalNumber) {
    return kSanitized &&
           (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE);
}

int notes = -1;  // the child's end of the pipe its restorers write to

void note(char what) {
    [[maybe_unused]] const ssize_t ignored = ::write(notes, &what, 1);
}
void restoreA() noexcept {
    note('a');
}
void restoreB() noexcept {
    note('b');
}
void restoreC() noexcept {
    note('c');
}

struct ChildEnd {
    std::string notes;  // what the child wrote, in order
    int status = 0;
};

// Runs `body` in a child with no core files, and what it noted until it
// ended.
template <typename Body>
ChildEnd inChild(Body body) {
    std::array<int, 2> pipe{};
    EXPECT_EQ(::pipe(pipe.data()), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        notes = pipe[1];
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        body();
        note('!');  // the program went on
        ::_exit(0);
    }
    ::close(pipe[1]);
    ChildEnd end;
    std::array<char, 64> buffer{};
    for (ssize_t count = 0; (count = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        end.notes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    ::waitpid(child, &end.status, 0);
    return end;
}

bool killedBy(int status, int signalNumber) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}

bool listed(int signalNumber) {
    const auto list = endingSignals();
    return std::find(list.begin(), list.end(), signalNumber) != list.end();
}

TEST(EndingSignals, AreEveryCatchableSignalWhoseDefaultEndsTheProcess) {
    for (const int signalNumber :
         {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
          SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
          SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
        EXPECT_TRUE(listed(signalNumber)) << signalNumber;
    }
    for (const int signalNumber :
         {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD, SIGWINCH, SIGURG}) {
        EXPECT_FALSE(listed(signalNumber)) << signalNumber;
    }
    EXPECT_EQ(endingSignals().size(), 22U + static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1));
    const sigset_t set = endingSignalSet();
    for (const int signalNumber : endingSignals()) {
        EXPECT_EQ(sigismember(&set, signalNumber), 1) << signalNumber;
    }
}

// The restorers run, the last registered first, one that has gone does not;
// then the program ends by the signal and never goes on.
TEST(EndingSignals, RunTheRestorersInReverseOrderThenEndTheProgramByTheSignal) {
    for (const int signalNumber : endingSignals()) {
        SCOPED_TRACE(signalNumber);
        const ChildEnd end = inChild([signalNumber] {
            const EndingSignalRestorer a(restoreA);
            const EndingSignalRestorer b(restoreB);
            { const EndingSignalRestorer gone(restoreC); }
            const EndingSignalRestorer c(restoreC);
            // Sent, as kill sends it: a SEGV so sent ends the run too.
            ::raise(signalNumber);
        });
        EXPECT_EQ(end.notes, "cba");
        if (!sanitizerTakes(signalNumber)) {
            EXPECT_TRUE(killedBy(end.status, signalNumber)) << end.status;
        }
    }
}

// A real fault restores and ends at once, with stop requests too; so does
// abort().
TEST(EndingSignals, ARealFaultOrAbortEndsAtOnceAfterTheRestorers) {
    for (const bool stopRequests : {false, true}) {
        SCOPED_TRACE(stopRequests ? "stop requests" : "restorers");
        const ChildEnd fault = inChild([stopRequests] {
            if (stopRequests) {
                turnEndingSignalsIntoStopRequests();
            }
            const EndingSignalRestorer a(restoreA);
            const EndingSignalRestorer b(restoreB);
            __builtin_trap();
        });
        EXPECT_EQ(fault.notes, "ba");
        EXPECT_TRUE(killedBy(fault.status, SIGILL)) << fault.status;
        const ChildEnd aborted = inChild([stopRequests] {
            if (stopRequests) {
                turnEndingSignalsIntoStopRequests();
            }
            const EndingSignalRestorer a(restoreA);
            std::abort();
        });
        EXPECT_EQ(aborted.notes, "a");
        EXPECT_TRUE(killedBy(aborted.status, SIGABRT)) << aborted.status;
    }
}

// With stop requests a signal is noted and the descriptor becomes readable;
// the run goes on to unwind, then ends by that signal after the restorers.
// The first signal is the one the run ends by.
TEST(EndingSignals, AsStopRequestsAreNotedAndEndTheRunOnceItHasUnwound) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGSEGV, SIGBUS, SIGPIPE, SIGRTMIN}) {
        SCOPED_TRACE(signalNumber);
        const ChildEnd end = inChild([signalNumber] {
            turnEndingSignalsIntoStopRequests();
            const EndingSignalRestorer a(restoreA);
            if (stopRequestSignal() != 0) {
                note('?');
            }
            ::kill(::getpid(), signalNumber);
            ::raise(SIGUSR1);
            pollfd wait{stopRequestDescriptor(), POLLIN, 0};
            if (stopRequestSignal() == signalNumber && ::poll(&wait, 1, 0) == 1) {
                note('s');
            }
            endByStopRequest();
        });
        EXPECT_EQ(end.notes, "sa");
        if (!sanitizerTakes(signalNumber)) {
            EXPECT_TRUE(killedBy(end.status, signalNumber)) << end.status;
        }
    }
    // Without a stop asked for, nothing ends.
    EXPECT_EQ(inChild([] {
                  turnEndingSignalsIntoStopRequests();
                  endByStopRequest();
              }).notes,
              "!");
}

volatile std::sig_atomic_t signalsNoted = 0;
extern "C" void noteEarlierAction(int /*signalNumber*/) {
    signalsNoted = signalsNoted + 1;
}

// The action that was there before runs after the restorers; when the last
// restorer goes, it is there again by itself.
TEST(EndingSignals, PutTheEarlierActionBackAndRaiseTheSignalAgain) {
    const ChildEnd end = inChild([] {
        struct sigaction noting {};
        noting.sa_handler = noteEarlierAction;
        ::sigaction(SIGUSR2, &noting, nullptr);
        {
            const EndingSignalRestorer a(restoreA);
            ::raise(SIGUSR2);
            note(signalsNoted == 1 ? 'n' : '-');
        }
        struct sigaction now {};
        ::sigaction(SIGUSR2, nullptr, &now);
        note(now.sa_handler == noteEarlierAction ? 'h' : '-');
        // And with a restorer again, caught again.
        const EndingSignalRestorer b(restoreB);
        ::raise(SIGUSR2);
        note(signalsNoted == 2 ? 'n' : '-');
    });
    EXPECT_EQ(end.notes, "anhbn!");
    EXPECT_TRUE(WIFEXITED(end.status));
}

// An ignored signal stays ignored; SIGPIPE of the program's own write only
// fails the write, while one sent ends the program.
TEST(EndingSignals, LeaveAnIgnoredSignalAndLetOwnWritesFail) {
    const ChildEnd ignored = inChild([] {
        std::signal(SIGHUP, SIG_IGN);
        const EndingSignalRestorer a(restoreA);
        ::raise(SIGHUP);
    });
    EXPECT_EQ(ignored.notes, "!");
    const ChildEnd ownWrite = inChild([] {
        letOwnWritesFail(SIGPIPE);
        std::array<int, 2> gone{};
        if (::pipe(gone.data()) != 0) {
            return;
        }
        ::close(gone[0]);
        const EndingSignalRestorer a(restoreA);
        note(::write(gone[1], "x", 1) < 0 && errno == EPIPE ? 'e' : '-');
        ::raise(SIGPIPE);
    });
    EXPECT_EQ(ownWrite.notes, "ea");
    EXPECT_TRUE(killedBy(ownWrite.status, SIGPIPE)) << ownWrite.status;
}

// While the blocker lives every ending signal waits; it comes when the
// blocker ends.
TEST(EndingSignals, WaitWhileBlocked) {
    const ChildEnd end = inChild([] {
        const EndingSignalRestorer a(restoreA);
        {
            const EndingSignalsBlocked blocked;
            sigset_t mask;
            ::sigprocmask(SIG_BLOCK, nullptr, &mask);
            for (const int signalNumber : endingSignals()) {
                if (sigismember(&mask, signalNumber) != 1) {
                    note('-');
                }
            }
            ::raise(SIGTERM);
            note('w');
        }
    });
    EXPECT_EQ(end.notes, "wa");
    EXPECT_TRUE(killedBy(end.status, SIGTERM)) << end.status;
}

}  // namespace
}  // namespace morvik
