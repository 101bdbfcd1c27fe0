// MORVIK.BAT: sets the serial port up with MODE and sends the TNC five
// backspaces, "DAY " and the clock stamp.
#pragma once

#include <string>

#include "clock/clock_stamp.h"
#include "command_file/command_file_format.h"
#include "program/port_settings.h"
#include "program/program.h"

namespace morvik {

// The four lines of the file, each ending in CR LF.
std::string commandFileText(const PortSettings& settings, const ClockStamp& clockStamp);

// Throws a failure naming the first setting that holds a byte the command
// interpreter would take as syntax, or a control byte.
void checkSettingsAreSafe(const PortSettings& settings);

// Opens MORVIK.BAT, hands it the four lines, shows the command and leaves the
// file open in program.commandFile.
void writeCommandFile(Program& program);

}  // namespace morvik
