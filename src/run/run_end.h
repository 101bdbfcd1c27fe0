// The ends of a run unwind to main as exceptions, so that every destructor on
// the way restores the terminal and closes files.
#pragma once

namespace morvik {

enum class ExitStatus : int { Orderly = 0, FailureReported = 1, Break = 130 };

// Thrown by endRun and abortRun once the run is over; main returns its status.
struct RunEnded {
    ExitStatus status;
};

}  // namespace morvik
