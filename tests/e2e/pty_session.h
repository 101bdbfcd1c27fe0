// Runs a program on a pseudo-terminal, as if typed at.
//
//   PtySession session(command, {.rows = 24, .columns = 40});
//   ASSERT_TRUE(session.waitFor("> "));
//   session.send("ab\r");
//   ASSERT_TRUE(session.waitFor("line:6162\r\n"));
//   session.hangUp();
//   ExitInfo exit = session.wait();
//
// The child runs in a session of its own with the terminal as its
// controlling terminal and as its standard input, output and error (or, with
// pipeStdout, standard output on a pipe). The test keeps the terminal's far
// end open as well, so its settings can still be read after the child has
// ended. Everything the child writes to the terminal is collected in
// output(); every read and wait has a deadline.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/child.h"

namespace morvik::test {

struct PtyOptions {
    unsigned short rows = 24;
    unsigned short columns = 80;
    bool pipeStdout = false;  // standard output on a pipe, read by pipedOutput()
    // The pause before each send, so that the child is reading when the
    // bytes arrive (keys come one by one as typed, not all ahead).
    std::chrono::milliseconds sendDelay{30};
};

class PtySession {
  public:
    explicit PtySession(const Command& command, PtyOptions options = {});
    // Kills a child still running and reaps it.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Writes bytes to the terminal, as typed, after the send delay.
    void send(std::string_view bytes);
    // Reads until the pattern appears in what the terminal received after the
    // end of the previous match; false at the deadline.
    bool waitFor(std::string_view pattern,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads what arrives within the time given.
    void drain(std::chrono::milliseconds time);
    // Everything the terminal has received so far.
    const std::string& output() const { return output_; }
    // What arrived after the end of the last match of waitFor.
    std::string unmatchedOutput() const { return output_.substr(matched_); }
    // Standard output, with pipeStdout; complete once wait() has returned.
    const std::string& pipedOutput() const { return piped_; }

    // The terminal's settings now, as the child sees them.
    termios settings() const;
    // The settings the terminal had before the child started.
    const termios& initialSettings() const { return initial_; }
    // Bytes typed but not yet read by anyone.
    int pendingInput() const;
    void resize(unsigned short rows, unsigned short columns);
    void signal(int signalNumber);
    // Closes the terminal's far end: the child's terminal hangs up.
    void hangUp();
    // Waits for the child to end, reading its output meanwhile.
    ExitInfo wait(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits for the child to stop (by any signal), reading its output
    // meanwhile; false at the deadline or when it ended instead.
    bool waitForStop(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // The processor time, user and system, the child used in all; known once
    // wait() has reaped it, zero for a child killed at the deadline.
    std::chrono::microseconds processorTime() const;
    pid_t pid() const { return pid_; }

  private:
    bool readSome(std::chrono::milliseconds limit);

    int master_ = -1;
    int slave_ = -1;
    int pipe_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    ExitInfo exit_;
    rusage usage_{};
    termios initial_{};
    PtyOptions options_;
    std::string output_;
    std::string piped_;
    std::size_t matched_ = 0;
};

// The settings that matter to a program reading keys: the flags, the control
// characters and the speeds.
bool sameSettings(const termios& a, const termios& b);

}  // namespace morvik::test
