#include "run/run_sequence.h"

#include <new>

#include "clock/clock_stamp.h"
#include "command_file/command_file_writer.h"
#include "program/run_ends.h"
#include "settings/settings_file.h"
#include "setup/setup_dialog.h"
#include "version/version.h"

namespace morvik {

void mainSequence(Program& program) {
    Console& console = program.console;
    console.setColour(Colour::BrightWhite);
    program.versionText = versionText();
    console.writeLine();
    console.writeLine("Morvik Time Set Utility");
    console.writeText("By Quendrel  Ver ");
    console.writeLine(program.versionText);
    program.settings = PortSettings{};
    readSettingsFile(program);
    program.clockStamp = buildClockStamp(program.clock);
    writeCommandFile(program);
    endRun(program);
}

namespace {

// The first pass, and when its settings could not be read, the setup and the
// second pass. The ends of the run leave by RunEnded.
void runPasses(Program& program) {
    try {
        try {
            mainSequence(program);
        } catch (const Failure& failure) {
            if (program.errorTrap.onFailure(failure) == ErrorTrap::Action::Report) {
                reportFailure(program, failure);
            }
        }
        // The trap sent the failure here; from now on every failure is
        // reported, so the setup runs at most once.
        try {
            setupDialog(program);
            mainSequence(program);
        } catch (const Failure& failure) {
            reportFailure(program, failure);
        }
    } catch (const BreakKey&) {
        if (!program.console.isInteractive()) {
            program.console.writeLine();  // no key wait follows: end the "*Break*" line
        }
        abortRun(program, ExitStatus::Break);
    } catch (const std::bad_alloc&) {
        reportFailure(program, Failure{"Out of memory", "morvik"});
    }
}

}  // namespace

int runProgram(Program& program) {
    try {
        runPasses(program);
    } catch (const RunEnded& end) {
        return static_cast<int>(end.status);
    }
    return static_cast<int>(ExitStatus::Orderly);  // not reached: every pass ends the run
}

}  // namespace morvik
