// What the real program shows on redirected output (answers echoed after
// their prompts, lines ending in CR LF, the bell as byte 7, no colour) and the
// two files it writes, for building the exact transcript and files an
// end-to-end test expects, on POSIX (tests/e2e) and Windows (tests/win32).
//
//   const std::string expected = std::string(kBanner) + kSettingsNotFound +
//                                offer("y") + kIntroduction + baudRateBlock("9600") + ...;
#pragma once

#include <string>
#include <string_view>

namespace morvik::test {

inline constexpr std::string_view kBanner =
    "\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver " MORVIK_VERSION_TEXT "\r\n";

// What both programs' --version show below their name and version.
inline constexpr std::string_view kCopyrightAndLicence =
    "Copyright (C) 2026 the morvik developers.\n"
    "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

inline std::string versionNotice(std::string_view program, std::string_view version) {
    return std::string(program) + " " + std::string(version) + "\n" +
           std::string(kCopyrightAndLicence);
}

// The end of both programs' --help: a blank line and where problems go.
inline std::string helpEnd(std::string_view maintainer) {
    if (maintainer.empty()) {
        return "\nReport problems to whoever supplied this package.\n";
    }
    return "\nReport problems to: " + std::string(maintainer) + "\n";
}

// The stamp of the POSIX runs on a clock stood still (e2e/morvik_run.h).
inline constexpr std::string_view kFixedStamp = "000101110000";

inline std::string sendingCommand(std::string_view stamp = kFixedStamp) {
    return "Sending Command:  DAY " + std::string(stamp) + "\r\n\r\n";
}

// What a normal run shows.
inline std::string normalRunTranscript(std::string_view stamp = kFixedStamp) {
    return std::string(kBanner) + sendingCommand(stamp);
}

// A failure report as the last thing a run shows.
inline std::string failureReport(std::string_view message, std::string_view location) {
    return "\r\n" + std::string(message) + " in " + std::string(location) + "\r\n";
}

// The same, with what to do after the location.
inline std::string failureReport(std::string_view message, std::string_view location,
                                 std::string_view remedy) {
    return failureReport(message, std::string(location) + ": " + std::string(remedy));
}

// The twelve characters after the first `marker` in a transcript or a
// command file; empty when there are none.
inline std::string stampAfter(std::string_view marker, std::string_view text) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos || text.size() < at + marker.size() + 12) {
        return {};
    }
    return std::string(text.substr(at + marker.size(), 12));
}

// The stamp a run showed, for runs on the real clock.
inline std::string stampShownIn(std::string_view output) {
    return stampAfter("Sending Command:  DAY ", output);
}

// The stamp in a command file, for runs on the real clock.
inline std::string stampIn(std::string_view commandFileBytes) {
    return stampAfter("DAY ", commandFileBytes);
}

inline constexpr std::string_view kSettingsNotFound = "\r\n\aConfiguration file not found.\r\n\r\n";

inline constexpr std::string_view kOfferPrompt =
    "Would you like to create a configuration file? (Y/N) >";

inline std::string offer(std::string_view answer) {
    return std::string(kOfferPrompt) + std::string(answer) + "\r\n";
}

inline constexpr std::string_view kProgramTerminated = "\r\nProgram terminated.\r\n";

inline constexpr std::string_view kIntroduction =
    "\r\nYou will be asked several questions that pertain\r\n"
    "to your TNC configuration.\r\n"
    "\r\n"
    "You can terminate the program at any time by typing END.\r\n";

inline std::string questionBlock(std::string_view question, std::string_view choices,
                                 std::string_view prompt, std::string_view answer) {
    return "\r\n" + std::string(question) + "\r\n" + std::string(choices) + "\r\n\r\n" +
           std::string(prompt) + std::string(answer) + "\r\n";
}

inline std::string baudRateBlock(std::string_view answer) {
    return questionBlock("At what baud rate do you communicate with your TNC?",
                         "Choices: 300, 1200, 2400, 4800, 9600.", "Enter baud rate >", answer);
}

inline std::string comPortBlock(std::string_view answer) {
    return questionBlock("What COM port is your TNC connected to?", "Choices: 1, 2, 3, or 4.",
                         "Enter COM port number >", answer);
}

inline std::string defaultsQuestion(std::string_view answer) {
    return "\r\nNormal settings for TNC communications are:\r\n"
           "NO parity, 8 data bits, and 1 stop bit.\r\n"
           "\r\n"
           "Change the defaults? (Y/N) >" +
           std::string(answer) + "\r\n";
}

inline std::string parityBlock(std::string_view answer) {
    return questionBlock("Please select parity.", "Choices: (N)ONE, (E)VEN, (O)DD.",
                         "Enter parity (N,E,O) >", answer);
}

inline std::string dataBitsBlock(std::string_view answer) {
    return questionBlock("Please select data bits.", "Choices: 7 or 8.", "Enter data bits (7,8) >",
                         answer);
}

inline std::string stopBitsBlock(std::string_view answer) {
    return questionBlock("Please select stop bits.", "Choices: 0 or 1.", "Enter stop bits (0,1) >",
                         answer);
}

inline constexpr std::string_view kInputError =
    "\r\n\aError in data input.\r\nPlease check your choices and try again.\r\n";

inline constexpr std::string_view kCompletionNotice =
    "\r\nConfiguration file created successfully.\r\n"
    "\r\n"
    "Morvik will now attempt to set the TNC's internal clock.\r\n"
    "Make sure the TNC is turned on and ready for input signals.\r\n"
    "\r\n";

inline std::string pressEnter(std::string_view answer) {
    return "Press ENTER when ready ..." + std::string(answer) + "\r\n";
}

// The transcript of a setup answered "y", baud, COM port, "n", Enter.
inline std::string plainSetup(std::string_view baudRate, std::string_view comPort) {
    return std::string(kSettingsNotFound) + offer("y") + std::string(kIntroduction) +
           baudRateBlock(baudRate) + comPortBlock(comPort) + defaultsQuestion("n") +
           std::string(kCompletionNotice) + pressEnter("");
}

struct Settings {
    std::string comPort;
    std::string baudRate;
    std::string parity;
    std::string dataBits;
    std::string stopBits;
};

inline std::string settingsFile(const Settings& s) {
    return s.comPort + "       <=== COM PORT (1,2,3,4)\r\n" + s.baudRate +
           "    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n" + s.parity +
           "       <=== PARITY (N,E,O)\r\n" + s.dataBits + "       <=== DATA BITS (7,8)\r\n" +
           s.stopBits +
           "       <=== STOP BITS (0,1)\r\n"
           "\r\r\r\n"
           "EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n"
           "IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.\r\n"
           "FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.\r\n";
}

// TNC.INI as the setup writes it for COM2 at 1200 baud, N, 8, 1: 344 bytes.
inline constexpr std::string_view kValidSettingsFile =
    "2       <=== COM PORT (1,2,3,4)\r\n"
    "1200    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n"
    "N       <=== PARITY (N,E,O)\r\n"
    "8       <=== DATA BITS (7,8)\r\n"
    "1       <=== STOP BITS (0,1)\r\n"
    "\r\r\r\n"
    "EDIT THIS FILE TO MATCH YOUR TNC SETTINGS.\r\n"
    "IF FILE IS CORRUPT, DELETE IT AND Morvik WILL CREATE ANOTHER.\r\n"
    "FOR MORE INFORMATION REFER TO THE DOCUMENTATION IN TNC.DOC.\r\n";

// The command file for kValidSettingsFile at kFixedStamp.
inline constexpr std::string_view kValidCommandFile =
    ": MORVIK.BAT\r\n"
    "@ECHO OFF\r\n"
    "MODE COM2: 1200,N,8,1 > NUL\r\n"
    "ECHO \b\b\b\b\bDAY 000101110000 > COM2:\r\n";

// The command file for settings as read back, at the stamp given.
inline std::string commandFile(const Settings& s, std::string_view stamp) {
    return ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM" + s.comPort + ": " + s.baudRate + "," +
           s.parity + "," + s.dataBits + "," + s.stopBits + " > NUL\r\nECHO \b\b\b\b\bDAY " +
           std::string(stamp) + " > COM" + s.comPort + ":\r\n";
}

}  // namespace morvik::test
