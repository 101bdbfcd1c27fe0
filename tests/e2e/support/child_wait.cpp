/*
 * Collects a child's end through wait4 and turns the raw status into an ExitInfo. The try
 * functions do not block; reapChild repeats one until a deadline, then kills the child. Once an
 * end is reported the child is reaped, so its pid must not be waited for again.
 */
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include "e2e/support/child_exec.h"

namespace morvik::e2e::detail {

ExitInfo exitInfoFromStatus(int status) {
    ExitInfo exit;
    exit.finished = true;
    if (WIFEXITED(status)) {
        exit.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit.signal = WTERMSIG(status);
    }
    return exit;
}

ChildChange tryWaitChange(pid_t pid, ExitInfo& exit, rusage& usage) {
    int status = 0;
    // WUNTRACED reports a stop too; a stopped child is not reaped, so a later call can still
    // report its end.
    pid_t done = ::wait4(pid, &status, WNOHANG | WUNTRACED, &usage);
    while (done < 0 && errno == EINTR) {
        done = ::wait4(pid, &status, WNOHANG | WUNTRACED, &usage);
    }
    if (done != pid) {
        return ChildChange::None;
    }
    if (WIFSTOPPED(status)) {
        return ChildChange::Stopped;
    }
    exit = exitInfoFromStatus(status);
    return ChildChange::Ended;
}

bool tryReapChild(pid_t pid, ExitInfo& exit, rusage& usage) {
    int status = 0;
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    while (done < 0 && errno == EINTR) {
        done = ::wait4(pid, &status, WNOHANG, &usage);
    }
    if (done != pid) {
        return false;
    }
    exit = exitInfoFromStatus(status);
    return true;
}

bool tryReapChild(pid_t pid, ExitInfo& exit) {
    rusage usage{};
    return tryReapChild(pid, exit, usage);
}

ExitInfo reapChild(pid_t pid, Clock::time_point deadline) {
    ExitInfo exit;
    while (Clock::now() < deadline) {
        if (tryReapChild(pid, exit)) {
            return exit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // With a deadline already past, the loop never runs; this last try still gives an ended child
    // its real status.
    if (tryReapChild(pid, exit)) {
        return exit;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitInfo{};
}

// Rounds up, so 0.4 ms left gives 1 rather than a poll that returns at once; a past deadline gives
// 0, because poll takes a negative timeout as no limit.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace morvik::e2e::detail
