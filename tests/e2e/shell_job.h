// A program run as a job of an interactive shell on a pseudo-terminal, so
// that job control is the real one: Ctrl-Z, `fg`, `bg` and the shell's own
// handling of the terminal between jobs.
//
//   ShellJob job({MORVIK_LINE_TOOL, "--colour"});
//   ASSERT_TRUE(job.started());
//   job.session().send("ab\x1a");
//   ASSERT_TRUE(job.waitForStop());
//   job.shell("fg");
//
// The shell is bash without start files or line editing, its prompt "$ ".
// The job is the shell's child; its state is read from /proc. Every wait
// has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"

namespace morvik::test {

class ShellJob {
  public:
    static constexpr const char* kShell = "/bin/bash";
    // Whether the shell is there to run jobs at all.
    static bool available();

    // Starts the shell, then the program with these arguments (each quoted
    // for the shell), TERM=xterm.
    explicit ShellJob(const std::vector<std::string>& argv, PtyOptions options = {});
    // Starts the shell, then this command line, as typed (redirections
    // and all).
    explicit ShellJob(std::string_view commandLine, PtyOptions options = {});
    // The words, each quoted for the shell.
    static std::string commandLineOf(const std::vector<std::string>& argv);

    // The program has started as a job of the shell.
    bool started(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    PtySession& session() { return session_; }
    pid_t pid() const { return pid_; }
    // Types a command line for the shell.
    void shell(std::string_view line);
    // Waits until the job is stopped (state T), or runs (R or S).
    bool waitForStop(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    bool waitForRunning(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    void signal(int signalNumber);
    // Once the job has ended: its exit status, as the shell tells it.
    std::optional<int> exitStatus(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  private:
    bool waitForState(std::string_view states, std::chrono::milliseconds deadline);

    PtySession session_;
    pid_t pid_ = -1;
};

}  // namespace morvik::test
