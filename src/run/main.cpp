/*
 * Answers the command line, or else sets up the console, clock and directory and hands them to the
 * run, whose result becomes the exit status.
 */
#include "command_file/command_file_format.h"
#include "program/program.h"
#include "run/arguments.h"
#include "run/run_sequence.h"
#include "settings/settings_file_name.h"

int main(int argc, char* argv[]) {
    // --help and --version answer before anything else happens.
    if (const auto status = morvik::answerCommandLine(argc, argv)) {
        return *status;
    }
    const auto console = morvik::makeSystemConsole();
    const auto clock = morvik::makeSystemClock();
    const auto directory = morvik::makeCurrentDirectory();
    directory->setNamesWritten({morvik::kSettingsFileName, morvik::kCommandFileName});
    // Program keeps plain references to these three objects, so they are declared before it and
    // destroyed after it.
    morvik::Program program(*console, *clock, *directory);
    return morvik::runProgram(program);
}
