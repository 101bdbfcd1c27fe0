// The three ways a run ends. They unwind to main as exceptions, so that every
// destructor on the way restores the terminal and closes files.
#pragma once

#include "failure/failure.h"

namespace morvik {

struct Program;

enum class ExitStatus : int { Orderly = 0, FailureReported = 1, Break = 130 };

// Thrown by endRun and abortRun once the run is over; main returns its status.
struct RunEnded {
    ExitStatus status;
};

// Closes every open file, storing what was buffered for it.
void closeAllFiles(Program& program);

// The orderly end: from now on failures are reported; closes files.
[[noreturn]] void endRun(Program& program);
// The failure report, then abortRun.
[[noreturn]] void reportFailure(Program& program, const Failure& failure);
// Closes files, waits for a key when the console is interactive, ends.
[[noreturn]] void abortRun(Program& program, ExitStatus status);

}  // namespace morvik
