/*
 * Forks a child, rewires its three standard streams between fork and exec, and then reaps it with
 * a deadline while collecting its resource usage. The command, the input path and the pipe are
 * made ready before the fork, which leaves the child mostly plain system calls.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

#include "support/child_posix.h"
#include "support/stream_run.h"

namespace morvik::test {

StreamRun runWithStreams(const Command& command, const std::string& inputPath,
                         const StandardOutput& output, std::chrono::milliseconds deadline) {
    const detail::PreparedCommand prepared(command);
    const std::string input = inputPath.empty() ? "/dev/null" : inputPath;
    // Stays at -1 unless a pipe is made, which is how the parent knows later whether there is an
    // end to close.
    std::array<int, 2> pipe{-1, -1};
    if (output.kind == StandardOutput::Kind::ReaderGone) {
        if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        ::close(pipe[0]);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        const int err = ::open("/dev/null", O_WRONLY);
        // Exit code 127 stands for a failed setup here, as in a shell that cannot run a command.
        if (in < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            _exit(127);
        }
        if (output.kind == StandardOutput::Kind::Closed) {
            ::close(STDOUT_FILENO);
        } else if (output.kind == StandardOutput::Kind::ReaderGone) {
            ::dup2(pipe[1], STDOUT_FILENO);
        } else {
            const int out = ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
                _exit(127);
            }
        }
        // A descriptor of 2 or below is itself a standard stream now, and closing it would undo
        // the redirection.
        if (in > STDERR_FILENO) {
            ::close(in);
        }
        if (err > STDERR_FILENO) {
            ::close(err);
        }
        prepared.exec();
    }
    if (pipe[1] >= 0) {
        ::close(pipe[1]);
    }
    StreamRun run;
    rusage usage{};
    run.exit = detail::reapChild(pid, detail::Clock::now() + deadline, &usage);
    // Linux gives ru_maxrss in KiB already, so nothing is converted.
    run.peakMemoryKiB = usage.ru_maxrss;
    return run;
}

}  // namespace morvik::test
