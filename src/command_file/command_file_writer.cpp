#include "command_file/command_file_writer.h"

#include <array>
#include <string_view>
#include <utility>

#include "settings/settings_file.h"

namespace morvik {

namespace {

// Bytes that the DOS and Windows command interpreters read as syntax: in a
// setting they could add or redirect a command when MORVIK.BAT runs.
bool isUnsafeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
        return true;
    }
    return std::string_view("<>|&^%\"").find(c) != std::string_view::npos;
}

}  // namespace

std::string commandFileText(const PortSettings& s, const ClockStamp& clockStamp) {
    const std::string end(kCommandLineEnd);
    std::string text;
    text += std::string(kLabelLine) + end;
    text += std::string(kEchoOffLine) + end;
    text += std::string(kModeStart) + s.comPort + std::string(kModeSeparator) + s.baudRate + "," +
            s.parity + "," + s.dataBits + "," + s.stopBits + std::string(kDiscardReport) + end;
    text += std::string(kEchoStart) + std::string(kBackspaceRun) + std::string(kDayWord) +
            clockStamp + std::string(kDeviceStart) + s.comPort + ":" + end;
    return text;
}

void checkSettingsAreSafe(const PortSettings& s) {
    const std::array<std::pair<std::string_view, const std::string*>, 5> fields{{
        {"COM port", &s.comPort},
        {"baud rate", &s.baudRate},
        {"parity", &s.parity},
        {"data bits", &s.dataBits},
        {"stop bits", &s.stopBits},
    }};
    for (const auto& [name, value] : fields) {
        for (const char c : *value) {
            if (isUnsafeByte(c)) {
                fail("Unsafe character, correct the " + std::string(name), kSettingsFileName);
            }
        }
    }
}

void writeCommandFile(Program& program) {
    // Refused before the file is opened, so an existing MORVIK.BAT stays as
    // it was.
    checkSettingsAreSafe(program.settings);
    const std::string text = commandFileText(program.settings, program.clockStamp);
    // Written anew by every run: the system may store it when it likes.
    program.commandFile =
        program.directory.openForWriting(kCommandFileName, Durability::LeftToTheSystem);
    program.commandFile->write(text);
    Console& console = program.console;
    console.writeLine("Sending Command:  DAY " + program.clockStamp);
    console.writeLine();
}

}  // namespace morvik
