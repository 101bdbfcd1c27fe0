// The format of MORVIK.BAT, which both the writer and the reader follow:
//
//   : MORVIK.BAT                          a label line, which does nothing
//   @ECHO OFF                             the commands are not shown
//   MODE COM4: 9600,N,8,1 > NUL           the port set up, MODE's report discarded
//   ECHO <5 x BS>DAY 960307140538 > COM4:  the line sent to the TNC
//
// Each line ends in CR LF.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvik {

inline constexpr const char* kCommandFileName = "MORVIK.BAT";

inline constexpr std::size_t kCommandFileLineCount = 4;
inline constexpr std::string_view kCommandLineEnd = "\r\n";

inline constexpr std::string_view kLabelLine = ": MORVIK.BAT";
inline constexpr std::string_view kEchoOffLine = "@ECHO OFF";

// Line 3: kModeStart, the port's digit, kModeSeparator, the four settings
// separated by commas, kDiscardReport.
inline constexpr std::string_view kModeStart = "MODE COM";
inline constexpr std::string_view kModeSeparator = ": ";
inline constexpr std::string_view kDiscardReport = " > NUL";

// Line 4: kEchoStart, kBackspaceRun, kDayWord, the stamp, kDeviceStart, the
// port's digit, ":". The backspaces clear whatever the TNC's command line
// held before the command.
inline constexpr std::string_view kEchoStart = "ECHO ";
inline constexpr std::string_view kBackspaceRun = "\b\b\b\b\b";
inline constexpr std::string_view kDayWord = "DAY ";
inline constexpr std::string_view kDeviceStart = " > COM";

}  // namespace morvik
