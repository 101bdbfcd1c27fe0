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

bool tryReapChild(pid_t pid, ExitInfo& exit) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR) {
        done = ::waitpid(pid, &status, WNOHANG);
    }
    if (done != pid) {
        return false;
    }
    exit = exitInfoFromStatus(status);
    return true;
}

ExitInfo reapChild(pid_t pid, Clock::time_point deadline) {
    ExitInfo exit;
    while (Clock::now() < deadline) {
        if (tryReapChild(pid, exit)) {
            return exit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (tryReapChild(pid, exit)) {
        return exit;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitInfo{};
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace morvik::e2e::detail
