/*
 * Starts a child on up to three pipes, then feeds its input and collects both outputs in one poll
 * loop, so that neither side blocks the other on a full pipe. The loop ends when both outputs are
 * closed or the deadline passes; reapChild then gets the exit under the same deadline. A
 * descriptor of -1 marks an end that is closed or was never opened.
 */
#include "e2e/support/piped_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <stdexcept>

#include "e2e/support/child_exec.h"

namespace morvik::e2e {

namespace {

using detail::Clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    std::array<int, 2> fds{};
    // The child's dup2 copies lose the close-on-exec flag, so the program keeps those alone. If it
    // inherited the writing end of its own input, it would never see the end of that input.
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
    // An interrupted or empty read leaves the pipe open; a count of 0 means that every writer has
    // closed it.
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
    // While the parent held the writing ends of the outputs, reading them would never reach the
    // end.
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    if (in.write >= 0) {
        ::fcntl(in.write, F_SETFL, O_NONBLOCK);
    }

    PipedRun run;
    std::size_t sent = 0;
    // With nothing to send, closing now gives the child its end of input at once.
    if (in.write >= 0 && input.data.empty()) {
        closeFd(in.write);
    }
    while ((out.read >= 0 || err.read >= 0) && Clock::now() < end) {
        std::array<pollfd, 3> fds{
            {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
        // poll skips negative descriptors and sets their revents to 0, so closed pipes can stay in
        // the array.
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
            // Any other error, such as EPIPE from a child that closed its input, drops the unsent
            // rest without failing the run.
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == input.data.size()) {
                closeFd(in.write);
            }
        }
    }
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    // A child may close its outputs and run on, so its end is awaited separately.
    run.exit = detail::reapChild(pid, end);
    return run;
}

}  // namespace morvik::e2e
