// TNC.INI: nine text lines, the five values at the start of lines 1 to 5.
#pragma once

#include <string>

#include "program/port_settings.h"
#include "program/program.h"
#include "settings/settings_file_name.h"

namespace morvik {

// The nine lines of the file for these settings, each ending in CR LF.
std::string settingsFileText(const PortSettings& settings);

// Arms the error trap, then fills program.settings from TNC.INI, each field
// right after its own line. A failure is thrown with origin SettingsReader.
void readSettingsFile(Program& program);

// Closes every open file, then writes program.settings to TNC.INI, replacing
// the file whole.
void writeSettingsFile(Program& program);

}  // namespace morvik
