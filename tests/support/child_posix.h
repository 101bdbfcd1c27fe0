// Inside the POSIX harness: starting a forked child and waiting for it,
// for the runs of child_posix.cpp, stream_run_posix.cpp and pty_session.cpp.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <vector>

#include "support/child.h"

namespace morvik::test::detail {

using Clock = std::chrono::steady_clock;

// What a forked child needs to start the command, prepared before the fork
// so that the child calls only async-signal-safe functions.
class PreparedCommand {
  public:
    explicit PreparedCommand(const Command& command);

    // In the child: default signal handling, the working directory, then
    // the program. Never returns; exit status 127 when the program cannot be
    // started.
    [[noreturn]] void exec() const;

  private:
    const Command& command_;
    std::vector<char*> argv_;
    std::vector<char*> env_;
};

// How a child ended, from its wait status.
ExitInfo exitInfoFromStatus(int status);
// Waits for the child until the deadline, then kills it with SIGKILL; fills
// usage, when given, with the child's processor time, peak memory and more.
ExitInfo reapChild(pid_t pid, Clock::time_point deadline, rusage* usage = nullptr);
// Whether the child has ended; fills exit when it has.
bool tryReapChild(pid_t pid, ExitInfo& exit);
// The same, and fills usage (the child's processor time and more) too.
bool tryReapChild(pid_t pid, ExitInfo& exit, rusage& usage);
// Whether the child has stopped since the last call, or ended (filling exit
// and usage, as tryReapChild does).
enum class ChildChange { None, Stopped, Ended };
ChildChange tryWaitChange(pid_t pid, ExitInfo& exit, rusage& usage);
// Milliseconds left until the deadline, for poll(): 0 when passed.
int millisecondsLeft(Clock::time_point deadline);

}  // namespace morvik::test::detail
