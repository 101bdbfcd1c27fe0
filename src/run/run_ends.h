// The three ways a run ends. Each unwinds to main by throwing RunEnded.
#pragma once

#include "run/failure.h"
#include "run/program.h"
#include "run/run_end.h"

namespace morvik {

// Closes every open file, storing what was buffered for it.
void closeAllFiles(Program& program);

// The orderly end: from now on failures are reported; closes files.
[[noreturn]] void endRun(Program& program);
// The failure report, then abortRun.
[[noreturn]] void reportFailure(Program& program, const Failure& failure);
// Closes files, waits for a key when the console is interactive, ends.
[[noreturn]] void abortRun(Program& program, ExitStatus status);

}  // namespace morvik
