// --verify: the TNC's clock read back and held against the PC's.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "command_file/line_settings.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// The PC's clock in the zone of the stamp: the time of day the TNC should
// read now.
using PcClock = std::function<std::chrono::local_time<std::chrono::nanoseconds>()>;

// What asks the TNC for its clock: the command word alone.
inline constexpr std::string_view kClockQuery = "DAY\r";

struct ClockCheck {
    bool set = false;      // the TNC's clock reads within a second of the PC's
    bool stopped = false;  // a signal to stop came while asking
    std::string report;    // "TNC clock 03:10:05, PC 03:10:05.31: set", or what failed
                           // and what to check
    TncAnswer answer;      // what the TNC said to the query
};

// Whether a clock reading of whole seconds agrees with the PC's time when it
// came: the second the TNC shows, [reading, reading + 1 s), comes within a
// second of the PC's time. The TNC's second was read before its answer came,
// so a right clock reads the PC's second or the one before it.
bool clockAgrees(std::chrono::local_seconds reading,
                 std::chrono::local_time<std::chrono::nanoseconds> pc);

// The report line for a clock read back against the PC's, with the
// uncertainty of a clock that shows whole seconds: the TNC's time lies in
// [reading, reading + 1 s), so its offset in a range a second wide:
//   "TNC clock 03:10:05, PC 03:10:05.31: set"
//   "TNC clock 03:09:52, PC 03:10:05.31: 12.3 to 13.3 s behind: ..."
// with the dates as well when they differ ("TNC clock 2026-12-24 03:10:05,
// PC 2026-12-25 03:10:05.31: 1 day behind: ..."), and after the PC's time
// the zone's name when it is given (" UTC").
std::string clockReport(std::chrono::local_seconds reading,
                        std::chrono::local_time<std::chrono::nanoseconds> pc,
                        std::string_view zoneName = {});

// Sends kClockQuery, listens for the answer (listenToTnc) on a line of
// these settings and reads it. The PC's time it is held against is the
// time the TNC began its answer: when the answer's line came, less the
// time it took on the line.
ClockCheck checkTncClock(TncLine& line, const LineSettings& settings, const PcClock& pcClock,
                         std::string_view zoneName = {});

}  // namespace morvik::send
