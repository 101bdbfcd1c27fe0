// A program to start in an end-to-end test, and how it ended.
//
//   Command command{{MORVIK_BINARY}, withVariable(baseEnvironment(), "TERM=xterm"),
//                   directory.path()};
//
// Every wait of this harness has a deadline; a child still running at its
// deadline is killed with SIGKILL and reported as not finished.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::e2e {

struct Command {
    std::vector<std::string> argv;  // argv[0] is the path of the program
    std::vector<std::string> env;   // the child's whole environment, "NAME=value"
    std::string cwd;                // empty: the test's own working directory
    // Above 0: the child's RLIMIT_NOFILE (soft and hard), set just before the
    // program starts; the child then holds no descriptor but 0, 1 and 2, so
    // the limit counts from there.
    int openFileLimit = 0;
    // Set: the child's RLIMIT_FSIZE (soft and hard) in bytes, set just before
    // the program starts; 0 lets it write no byte to any file.
    std::optional<long> fileSizeLimit{};
};

// PATH and LC_ALL=C, nothing else: no TERM, no NO_COLOR.
std::vector<std::string> baseEnvironment();
// env with "NAME=value" set, replacing an earlier value of NAME.
std::vector<std::string> withVariable(std::vector<std::string> env, std::string_view setting);
// env without NAME.
std::vector<std::string> withoutVariable(std::vector<std::string> env, std::string_view name);

struct ExitInfo {
    bool finished = false;  // false: still running at the deadline, then killed
    int exitCode = -1;      // set when the child exited
    int signal = 0;         // set when a signal ended the child

    bool exitedWith(int code) const { return finished && signal == 0 && exitCode == code; }
    bool killedBy(int signalNumber) const { return finished && signal == signalNumber; }
};

// Readable, for test messages: "exit 0", "signal 15", "not finished".
std::string describe(const ExitInfo& exit);

}  // namespace morvik::e2e
