// The values a run shares between its steps.
#pragma once

#include <memory>
#include <string>

#include "clock/clock.h"
#include "clock/clock_stamp.h"
#include "console/console.h"
#include "files/working_directory.h"
#include "program/error_trap.h"
#include "program/port_settings.h"

namespace morvik {

struct Program {
    Program(Console& theConsole, Clock& theClock, WorkingDirectory& theDirectory)
        : console(theConsole), clock(theClock), directory(theDirectory) {}

    Console& console;
    Clock& clock;
    WorkingDirectory& directory;

    PortSettings settings;
    std::string versionText;
    ClockStamp clockStamp;
    ErrorTrap errorTrap;
    int yesNoFlag = 0;
    // The command file, left open by writeCommandFile until the run ends.
    std::unique_ptr<OutputFile> commandFile;
};

}  // namespace morvik
