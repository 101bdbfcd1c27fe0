/*
 * Starts bash on a pseudo-terminal, types the job's command line at its first prompt and then
 * follows the job from outside. The shell's first child is taken as the job; started() stores its
 * pid, which the state waits and signal() depend on, so it has to be called before them. The waits
 * poll /proc and drain the session between looks. The exit status is asked of the shell itself,
 * since the job is the shell's child and not the test's.
 */
#include "e2e/shell_job.h"

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child.h"

namespace morvik::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Command shellCommand() {
    std::vector<std::string> env = withVariable(baseEnvironment(), "TERM=xterm");
    env = withVariable(env, "PS1=$ ");
    return Command{{ShellJob::kShell, "--norc", "--noprofile", "--noediting", "-i"}, env, {}};
}

std::string quoted(const std::string& word) {
    // Inside single quotes the shell takes everything literally except the quote itself, so that
    // one closes, adds an escaped quote and opens again: a'b becomes 'a'\''b'. An empty word
    // becomes '' and stays an argument.
    std::string out = "'";
    for (const char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The first child of a process, from /proc; -1 when it has none.
pid_t firstChild(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    // Stays -1 when the list is empty or cannot be opened, because then no number is extracted at
    // all.
    pid_t child = -1;
    children >> child;
    return child;
}

// The state letter of a process (R, S, T, Z...); 0 when it is gone.
char stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold blanks or a ")", so the last ")"
    // is the one to count from: in "12 (a) b) T 1" the state is two places after it.
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '\0' : line[end + 2];
}

}  // namespace

bool ShellJob::available() {
    return ::access(kShell, X_OK) == 0;
}

std::string ShellJob::commandLineOf(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& word : argv) {
        line += (line.empty() ? "" : " ") + quoted(word);
    }
    return line;
}

ShellJob::ShellJob(const std::vector<std::string>& argv, PtyOptions options)
    : ShellJob(commandLineOf(argv), options) {}

ShellJob::ShellJob(std::string_view commandLine, PtyOptions options)
    : session_(shellCommand(), options) {
    // Without a prompt nothing is typed; no job appears then, and started() reports it.
    if (session_.waitFor("$ ")) {
        shell(commandLine);
    }
}

bool ShellJob::started(std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (pid_ < 0 && Clock::now() < end) {
        pid_ = firstChild(session_.pid());
        if (pid_ < 0) {
            session_.drain(5ms);
        }
    }
    return pid_ > 0;
}

void ShellJob::shell(std::string_view line) {
    session_.send(std::string(line) + "\r");
}

bool ShellJob::waitForState(std::string_view states, std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    // The state is looked at before the clock, so even a zero deadline gets one look. A process
    // that is gone ends the wait at once.
    for (;;) {
        const char state = stateOf(pid_);
        if (state != '\0' && states.find(state) != std::string_view::npos) {
            return true;
        }
        if (state == '\0' || Clock::now() >= end) {
            return false;
        }
        session_.drain(5ms);
    }
}

bool ShellJob::waitForStop(std::chrono::milliseconds deadline) {
    return waitForState("T", deadline);
}

bool ShellJob::waitForRunning(std::chrono::milliseconds deadline) {
    return waitForState("RS", deadline);
}

void ShellJob::signal(int signalNumber) {
    // The pid is -1 until started() finds the job, and kill() with -1 would signal every process
    // the test may reach.
    if (pid_ > 0) {
        ::kill(pid_, signalNumber);
    }
}

std::optional<int> ShellJob::exitStatus(std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (pid_ > 0 && stateOf(pid_) != '\0' && stateOf(pid_) != 'Z' && Clock::now() < end) {
        session_.drain(5ms);
    }
    // Quoted so that the echo of the command line does not show the mark.
    shell(R"(echo "st""atus=$?.")");
    // Leaves the shell at least a second to answer, even when the wait for the job used up the
    // deadline.
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                        std::chrono::milliseconds(1000));
    };
    if (!session_.waitFor("status=", left())) {
        return std::nullopt;
    }
    // The index just past "status=": with 120 bytes of output and 4 of them unmatched, 116.
    const std::size_t start = session_.output().size() - session_.unmatchedOutput().size();
    // The full stop shows that all digits have arrived; without it "130" could be read as "13".
    if (!session_.waitFor(".", left())) {
        return std::nullopt;
    }
    std::istringstream number(session_.output().substr(start));
    int status = -1;
    if (!(number >> status)) {
        return std::nullopt;
    }
    return status;
}

}  // namespace morvik::test
