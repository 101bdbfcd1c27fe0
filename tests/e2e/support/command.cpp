/*
 * Edits environment lists, words an ExitInfo for messages, and carries out the child's side of
 * starting a program. PreparedCommand builds the pointer arrays for execve before the fork, so
 * that exec() need not allocate in the child. exec() does not return: either the program replaces
 * the child or the child exits with 127.
 */
#include "e2e/support/command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "e2e/support/child_exec.h"

namespace morvik::e2e {

std::vector<std::string> baseEnvironment() {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
}

std::vector<std::string> withVariable(std::vector<std::string> env, std::string_view setting) {
    const std::string_view name = setting.substr(0, setting.find('='));
    env = withoutVariable(std::move(env), name);
    env.emplace_back(setting);
    return env;
}

std::vector<std::string> withoutVariable(std::vector<std::string> env, std::string_view name) {
    // The '=' must follow the name directly: removing TERM drops "TERM=xterm" but keeps
    // "TERMINFO=x". The size test keeps that index inside the entry.
    std::erase_if(env, [name](const std::string& entry) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    });
    return env;
}

std::string describe(const ExitInfo& exit) {
    if (!exit.finished) {
        return "not finished";
    }
    if (exit.signal != 0) {
        return "signal " + std::to_string(exit.signal);
    }
    return "exit " + std::to_string(exit.exitCode);
}

namespace detail {

// The arrays point into the strings of the caller's Command, which must stay alive and unchanged
// until exec().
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
        // execve resets handlers but keeps ignored signals ignored, such as the SIGPIPE that
        // runPiped ignores. The signal mask survives it too, hence the empty one below.
        std::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!command_.cwd.empty() && ::chdir(command_.cwd.c_str()) != 0) {
        _exit(127);
    }
    // Lowering the limit closes nothing already open, so inherited descriptors are closed first.
    if (command_.openFileLimit > 0) {
        ::close_range(3, ~0U, 0);
        const auto limit = static_cast<rlim_t>(command_.openFileLimit);
        const rlimit limits{limit, limit};
        if (::setrlimit(RLIMIT_NOFILE, &limits) != 0) {
            _exit(127);
        }
    }
    // Tested for presence, not for above 0, because 0 is a real limit here.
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
    // Reached only when nothing was started. _exit leaves the stdio buffers copied from the parent
    // unflushed, so their text is not written twice.
    static constexpr char kMessage[] = "harness: cannot start the program\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    static_cast<void>(ignored);
    _exit(127);
}

}  // namespace detail

}  // namespace morvik::e2e
