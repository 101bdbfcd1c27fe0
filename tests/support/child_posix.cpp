/*
 * Runs a command as a forked child and collects its output and the way it ended. runPiped prepares
 * the arguments and pipes before the fork; the child branch wires its standard descriptors and
 * calls exec, while the parent sends input and reads both outputs in one poll loop. The helpers in
 * detail then turn the wait status into an ExitInfo, killing a child that outlives the deadline. A
 * child's end can be collected only once, so its pid must not be waited for again.
 */
#include "support/child_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <stdexcept>
#include <thread>

namespace morvik::test {

namespace detail {

// Keeps pointers into the strings of command, not copies, so the Command must outlive this object
// and stay unchanged until exec.
PreparedCommand::PreparedCommand(const Command& command) : command_(command) {
    for (const std::string& argument : command.argv) {
        argv_.push_back(const_cast<char*>(argument.c_str()));  // NOLINT(*-const-cast)
    }
    argv_.push_back(nullptr);
    for (const std::string& setting : command.env) {
        env_.push_back(const_cast<char*>(setting.c_str()));  // NOLINT(*-const-cast)
    }
    env_.push_back(nullptr);
}

void PreparedCommand::exec() const {
    // The test runner's signal handling is not the program's.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        // Ignored signals stay ignored across execve, so without this the program would inherit
        // the SIG_IGN that runPiped sets for SIGPIPE. The blocked mask below survives execve too.
        std::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!command_.cwd.empty() && ::chdir(command_.cwd.c_str()) != 0) {
        _exit(127);
    }
    // Inherited descriptors from 3 up are closed first, so that a limit of 10 leaves the program
    // exactly 3 to 9 to open.
    if (command_.openFileLimit > 0) {
        ::close_range(3, ~0U, 0);
        const auto limit = static_cast<rlim_t>(command_.openFileLimit);
        const rlimit limits{limit, limit};
        if (::setrlimit(RLIMIT_NOFILE, &limits) != 0) {
            _exit(127);
        }
    }
    // An optional, unlike the limit above: 0 is a real limit here, not the absence of one.
    if (command_.fileSizeLimit) {
        const auto limit = static_cast<rlim_t>(*command_.fileSizeLimit);
        const rlimit limits{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &limits) != 0) {
            _exit(127);
        }
    }
    if (!argv_.empty() && argv_.front() != nullptr) {
        ::execve(argv_.front(), argv_.data(), env_.data());
    }
    static constexpr char kMessage[] = "harness: cannot start the program\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    static_cast<void>(ignored);
    _exit(127);
}

// Sets finished unconditionally, so a stop status has to be filtered out beforehand, as
// tryWaitChange does.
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
    pid_t done = ::wait4(pid, &status, WNOHANG | WUNTRACED, &usage);
    while (done < 0 && errno == EINTR) {
        done = ::wait4(pid, &status, WNOHANG | WUNTRACED, &usage);
    }
    // Covers both 0, nothing to report yet, and -1, an error such as no such child.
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

ExitInfo reapChild(pid_t pid, Clock::time_point deadline, rusage* usage) {
    rusage ignored{};
    rusage& into = usage != nullptr ? *usage : ignored;
    ExitInfo exit;
    while (Clock::now() < deadline) {
        if (tryReapChild(pid, exit, into)) {
            return exit;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last try, so that a child that has already ended is still collected when the deadline
    // had passed on entry.
    if (tryReapChild(pid, exit, into)) {
        return exit;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::wait4(pid, &status, 0, &into) < 0 && errno == EINTR) {
    }
    // The status of the killed child is dropped; the caller gets a default ExitInfo instead of one
    // naming SIGKILL.
    return ExitInfo{};
}

int millisecondsLeft(Clock::time_point deadline) {
    // Rounds up, so 0.4 ms left gives 1 and poll does not spin on a timeout of 0. Negative values
    // become 0 because poll takes them as no timeout at all.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace detail

namespace {

using detail::Clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    std::array<int, 2> fds{};
    // Close-on-exec removes the originals in the child, while the dup2 copies stay open. Otherwise
    // the child would hold the write end of its own input and never see it end.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Appends what is there to read; false at the end of the pipe.
bool readInto(int fd, std::string& into) {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

PipedRun runPiped(const Command& command, const PipedInput& input,
                  std::chrono::milliseconds deadline) {
    // A child that ends without reading its input must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    const Clock::time_point end = Clock::now() + deadline;
    const detail::PreparedCommand prepared(command);
    Pipe in = input.kind == PipedInput::Kind::Bytes ? makePipe() : Pipe{};
    Pipe out = makePipe();
    Pipe err = makePipe();

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (input.kind == PipedInput::Kind::Bytes) {
            ::dup2(in.read, STDIN_FILENO);
        } else if (input.kind == PipedInput::Kind::DevNull) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
        } else {
            ::close(STDIN_FILENO);
        }
        ::dup2(out.write, STDOUT_FILENO);
        ::dup2(err.write, STDERR_FILENO);
        prepared.exec();
    }
    // While the parent held these write ends, its reads would never reach the end of the pipe.
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    // Without O_NONBLOCK, a write larger than the free room in the pipe would block, and the
    // outputs would go unread.
    if (in.write >= 0) {
        ::fcntl(in.write, F_SETFL, O_NONBLOCK);
    }

    PipedRun run;
    std::size_t sent = 0;
    if (in.write >= 0 && input.data.empty()) {
        closeFd(in.write);
    }
    while ((out.read >= 0 || err.read >= 0) && Clock::now() < end) {
        // poll skips negative descriptors and reports 0 for them, so ends already closed need no
        // case of their own.
        std::array<pollfd, 3> fds{
            {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
        if (::poll(fds.data(), fds.size(), detail::millisecondsLeft(end)) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0 && !readInto(out.read, run.out)) {
            closeFd(out.read);
        }
        if (fds[1].revents != 0 && !readInto(err.read, run.err)) {
            closeFd(err.read);
        }
        if (fds[2].revents != 0) {
            const ssize_t written =
                ::write(in.write, input.data.data() + sent, input.data.size() - sent);
            if (written > 0) {
                sent += static_cast<std::size_t>(written);
            }
            // With 100000 bytes and a first write of 65536, sent becomes 65536 and the next round
            // offers the other 34464. An error such as EPIPE, when the child no longer reads, just
            // ends the sending.
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == input.data.size()) {
                closeFd(in.write);
            }
        }
    }
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    run.exit = detail::reapChild(pid, end);
    return run;
}

}  // namespace morvik::test
