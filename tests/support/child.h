// A program to start in a test, its standard streams on pipes, what it
// writes and how it ended: the same on POSIX (child_posix.cpp) and Windows
// (child_win32.cpp).
//
//   const Command command{{MORVIK_BINARY}, withVariable(baseEnvironment(), "TERM=xterm"),
//                         directory.path()};
//   const PipedRun run = runPiped(command, PipedInput::bytes("y\r\n9600\r\n"));
//   EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
//   EXPECT_EQ(run.out, "...");
//
// Every wait of this harness has a deadline; a child still running at its
// deadline is killed and reported as not finished.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::test {

struct Command {
    std::vector<std::string> argv;  // argv[0] is the path of the program
    // The child's whole environment, "NAME=value"; on Windows an empty one
    // stands for the test's own.
    std::vector<std::string> env;
    std::string cwd;  // empty: the test's own working directory
    // POSIX: above 0, the child's RLIMIT_NOFILE (soft and hard), set just
    // before the program starts; the child then holds no descriptor but 0, 1
    // and 2, so the limit counts from there.
    int openFileLimit = 0;
    // POSIX: set, the child's RLIMIT_FSIZE (soft and hard) in bytes, set just
    // before the program starts; 0 lets it write no byte to any file.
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
    int signal = 0;         // POSIX: set when a signal ended the child

    bool exitedWith(int code) const { return finished && signal == 0 && exitCode == code; }
    bool killedBy(int signalNumber) const { return finished && signal == signalNumber; }
};

// Readable, for test messages: "exit 0", "signal 15", "not finished".
std::string describe(const ExitInfo& exit);

struct PipedInput {
    enum class Kind { Bytes, Closed, DevNull };
    Kind kind = Kind::Bytes;
    std::string data;

    // These bytes on a pipe, which is then closed (end of input).
    static PipedInput bytes(std::string data) { return {Kind::Bytes, std::move(data)}; }
    // No standard input at all: descriptor 0 closed, on Windows no handle.
    static PipedInput closed() { return {Kind::Closed, {}}; }
    // The null device (/dev/null, NUL).
    static PipedInput devNull() { return {Kind::DevNull, {}}; }
};

struct PipedRun {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    ExitInfo exit;
};

PipedRun runPiped(const Command& command, const PipedInput& input,
                  std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace morvik::test
