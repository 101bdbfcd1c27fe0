#include "settings/settings_file.h"

#include <memory>
#include <string_view>

#include "failure/failure.h"
#include "files/working_directory.h"
#include "program/run_ends.h"
#include "settings/text_line_reader.h"

namespace morvik {

namespace {

constexpr std::string_view kFileLineEnd = "\r\n";

// The characters that a field takes from the start of its line.
constexpr std::size_t kValueLength = 1;
constexpr std::size_t kBaudRateLength = 4;

void addLine(std::string& text, std::string_view value, std::string_view rest) {
    text += value;
    text += rest;
    text += kFileLineEnd;
}

}  // namespace

std::string settingsFileText(const PortSettings& settings) {
    std::string text;
    addLine(text, settings.comPort, "       <=== COM PORT (1,2,3,4)");
    addLine(text, settings.baudRate, "    <=== BAUD RATE (300,1200,2400,4800,9600)");
    addLine(text, settings.parity, "       <=== PARITY (N,E,O)");
    addLine(text, settings.dataBits, "       <=== DATA BITS (7,8)");
    addLine(text, settings.stopBits, "       <=== STOP BITS (0,1)");
    // A line of its own two carriage returns.
    addLine(text, "\r\r", {});
    addLine(text, "EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.", {});
    addLine(text, "IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.", {});
    addLine(text, "FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.", {});
    return text;
}

void readSettingsFile(Program& program) {
    closeAllFiles(program);
    armErrorTrap(program.errorTrap);
    bool savedAsUtf16 = false;
    try {
        const std::unique_ptr<InputFile> file = program.directory.openForReading(kSettingsFileName);
        TextLineReader reader(*file, kSettingsFileName,
                              file->mayBeEndless() ? kMaxSettingsFileBytes : kNoByteBound);
        savedAsUtf16 = reader.startMark() == StartMark::Utf16;
        if (!savedAsUtf16) {
            PortSettings& settings = program.settings;
            settings.comPort = reader.readTextLine(kValueLength);
            settings.baudRate = reader.readTextLine(kBaudRateLength);
            settings.parity = reader.readTextLine(kValueLength);
            settings.dataBits = reader.readTextLine(kValueLength);
            settings.stopBits = reader.readTextLine(kValueLength);
        }
        // Nothing after the fifth line is read; the file closes here.
    } catch (Failure& failure) {
        // This origin is what lets the trap send the failure into the setup.
        failure.origin = FailureOrigin::SettingsReader;
        throw;
    }
    // The settings are in the file, only in characters of two bytes: the
    // setup, which would write over them, is not the answer. Reported, as a
    // failure of another origin than the reader's.
    if (savedAsUtf16) {
        fail("Unicode (UTF-16) text", kSettingsFileName, "save it as ANSI or UTF-8");
    }
}

void writeSettingsFile(Program& program) {
    closeAllFiles(program);
    // Kept from one run to the next: on the disk before it replaces the old
    // file.
    const std::unique_ptr<OutputFile> file =
        program.directory.openForWriting(kSettingsFileName, Durability::Flushed);
    file->write(settingsFileText(program.settings));
    // Closing stores the bytes; a full disk shows here.
    file->close();
}

}  // namespace morvik
