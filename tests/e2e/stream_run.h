// Runs a program with standard streams that piped_run.h does not offer:
// standard output closed, a pipe whose reader has gone, or a file; standard
// input from a file. Also reports the child's peak memory.
//
//   const StreamRun run = runWithStreams(command, answersPath, StandardOutput::readerGone());
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e/support/child_exec.h"
#include "e2e/support/command.h"

namespace morvik::e2e {

struct StandardOutput {
    enum class Kind { Closed, ReaderGone, File };
    Kind kind = Kind::Closed;
    std::string path;  // for File

    static StandardOutput closed() { return {Kind::Closed, {}}; }
    // A pipe whose reading end was closed before the program started.
    static StandardOutput readerGone() { return {Kind::ReaderGone, {}}; }
    static StandardOutput file(std::string path) { return {Kind::File, std::move(path)}; }
};

struct StreamRun {
    ExitInfo exit;
    long peakMemoryKiB = 0;  // the child's largest resident set
};

// Standard input from the file at inputPath (/dev/null when empty); standard
// error to /dev/null.
inline StreamRun runWithStreams(const Command& command, const std::string& inputPath,
                                const StandardOutput& output,
                                std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const detail::PreparedCommand prepared(command);
    const std::string input = inputPath.empty() ? "/dev/null" : inputPath;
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
    const auto end = std::chrono::steady_clock::now() + deadline;
    StreamRun run;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            run.exit = detail::exitInfoFromStatus(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;  // not finished
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.peakMemoryKiB = usage.ru_maxrss;
    return run;
}

}  // namespace morvik::e2e
