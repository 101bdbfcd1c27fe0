#include <csignal>

#include "program/program.h"
#include "run/arguments.h"
#include "run/run_sequence.h"

int main(int argc, char* argv[]) {
    // --help and --version answer before anything else happens.
    if (const auto status = morvik::answerCommandLine(argc, argv)) {
        return *status;
    }
    // A reader that has gone away makes writes fail instead of killing the
    // run: the files are still written and closed properly.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Likewise a file-size limit makes a write fail ("Disk full") instead of
    // killing the run half-way.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const auto console = morvik::makeSystemConsole();
    const auto clock = morvik::makeSystemClock();
    const auto directory = morvik::makeCurrentDirectory();
    morvik::Program program(*console, *clock, *directory);
    return morvik::runProgram(program);
}
