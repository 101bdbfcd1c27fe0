#include "program/program.h"
#include "run/arguments.h"
#include "run/run_sequence.h"

int main(int argc, char* argv[]) {
    // --help and --version answer before anything else happens.
    if (const auto status = morvik::answerCommandLine(argc, argv)) {
        return *status;
    }
    const auto console = morvik::makeSystemConsole();
    const auto clock = morvik::makeSystemClock();
    const auto directory = morvik::makeCurrentDirectory();
    morvik::Program program(*console, *clock, *directory);
    return morvik::runProgram(program);
}
