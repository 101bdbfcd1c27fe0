// Runs a program with redirected standard streams and waits for it, with a
// deadline.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace morvik::test {

struct ChildRun {
    DWORD exitCode = 0;
    std::string output;     // standard output, as bytes
    std::string errors;     // standard error
    bool finished = false;  // false: the deadline passed and it was ended
};

struct ChildOptions {
    std::wstring program;
    std::wstring folder;  // the current folder of the program
    // The bytes of standard input, from a pipe that is closed after them;
    // nullopt: the null device.
    std::optional<std::string> input;
    // Standard output is a pipe whose reader has gone before the start.
    bool outputReaderGone = false;
    std::chrono::milliseconds deadline{30'000};
};

// Starts the program without a console of its own and collects what it
// writes until it ends. A program that outlives the deadline is ended and
// counts as a test failure.
ChildRun runChild(const ChildOptions& options);

// morvik.exe, which the build puts beside the test programs.
std::wstring morvikProgram();

}  // namespace morvik::test
