// The real morvik.exe in a folder of its own, with redirected standard
// streams, and the texts it is expected to show and write.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace morvik::test {

// Runs morvik.exe in the folder; input nullopt is the null device.
inline ChildRun runMorvik(const Folder& folder, std::optional<std::string> input,
                          bool outputReaderGone = false) {
    ChildOptions options;
    options.program = morvikProgram();
    options.folder = folder.path();
    options.input = std::move(input);
    options.outputReaderGone = outputReaderGone;
    return runChild(options);
}

inline constexpr std::string_view kBanner =
    "\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver 1.3a\r\n";

// The settings file as the setup writes it.
inline std::string settingsFile(std::string_view port, std::string_view baud,
                                std::string_view parity, std::string_view dataBits,
                                std::string_view stopBits) {
    std::string file;
    file.append(port).append("       <=== COM PORT (1,2,3,4)\r\n");
    file.append(baud).append("    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n");
    file.append(parity).append("       <=== PARITY (N,E,O)\r\n");
    file.append(dataBits).append("       <=== DATA BITS (7,8)\r\n");
    file.append(stopBits).append("       <=== STOP BITS (0,1)\r\n");
    file.append("\r\r\r\n");
    file.append("EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n");
    file.append("IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.\r\n");
    file.append("FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.\r\n");
    return file;
}

// The command file for a COM port, its MODE arguments and the stamp.
inline std::string commandFile(std::string_view port, std::string_view mode,
                               std::string_view stamp) {
    std::string file = ": MORVIK.BAT\r\n@ECHO OFF\r\n";
    file.append("MODE COM").append(port).append(": ").append(mode).append(" > NUL\r\n");
    file.append("ECHO \b\b\b\b\bDAY ").append(stamp).append(" > COM").append(port).append(":\r\n");
    return file;
}

inline std::string sendingCommand(std::string_view stamp) {
    return std::string("Sending Command:  DAY ").append(stamp).append("\r\n\r\n");
}

// The twelve characters after the first "DAY " of the output; empty when
// there is none.
inline std::string stampIn(std::string_view output) {
    const std::size_t day = output.find("DAY ");
    if (day == std::string_view::npos || output.size() < day + 16) {
        return {};
    }
    return std::string(output.substr(day + 4, 12));
}

// The setup's notice that the settings file could not be read, and its offer.
inline constexpr std::string_view kSetupOffer =
    "\r\n\aConfiguration file not found.\r\n\r\n"
    "Would you like to create a configuration file? (Y/N) >";

}  // namespace morvik::test
