#include "program/run_ends.h"

#include <memory>

#include "program/program.h"

namespace morvik {

void closeAllFiles(Program& program) {
    // Taken out first, so that a failing close is not tried again by a later
    // end of the run.
    if (std::unique_ptr<OutputFile> file = std::move(program.commandFile)) {
        file->close();
    }
}

void endRun(Program& program) {
    program.errorTrap.enterHandling();
    closeAllFiles(program);
    throw RunEnded{ExitStatus::Orderly};
}

void reportFailure(Program& program, const Failure& failure) {
    Console& console = program.console;
    console.writeLine();
    console.writeLine(failure.message + " in " + failure.location +
                      (failure.remedy.empty() ? "" : ": " + failure.remedy));
    abortRun(program, ExitStatus::FailureReported);
}

void abortRun(Program& program, ExitStatus status) {
    try {
        closeAllFiles(program);
    } catch (const Failure&) {
        // The run is already ending with a report or a break; a file that
        // cannot be stored now has nothing left to tell.
    }
    Console& console = program.console;
    if (console.isInteractive()) {
        console.writeLine();
        console.writeText("Hit any key to return to system");
        console.waitForKey();
        console.writeLine();
    }
    throw RunEnded{status};
}

}  // namespace morvik
