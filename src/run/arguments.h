// The command line of morvik: no arguments, or --help (also /? and -?) or
// --version alone.
//
//   int main(int argc, char* argv[]) {
//       if (const std::optional<int> status = morvik::answerCommandLine(argc, argv)) {
//           return *status;
//       }
//       ...  // the run
#pragma once

#include <optional>
#include <span>
#include <string>

namespace morvik {

struct ArgumentsAnswer {
    int exitStatus = 0;
    std::string out;  // for the standard output
    std::string err;  // for the standard error
};

// Nothing when there are no arguments and the run goes ahead; otherwise what
// to show and the status to end with. No file is touched either way.
std::optional<ArgumentsAnswer> answerArguments(std::span<const char* const> arguments);

// The same for main's argc and argv: writes the answer to the standard
// streams and gives the exit status, or nothing for a normal run.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

}  // namespace morvik
