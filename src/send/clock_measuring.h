// The measurements of the TNC's clock in a run of morvik-send: the report's
// lines on them, the drift since the last set, and TNCCLOCK.LOG read and
// added to.
#pragma once

#include <optional>
#include <string>

#include "command_file/line_settings.h"
#include "send/send_system.h"
#include "tnc/tnc_clock_drift.h"
#include "tnc/tnc_clock_log.h"
#include "tnc/tnc_clock_measurement.h"

namespace morvik::send {

// TNCCLOCK.LOG as the run read it.
struct LoggedClock {
    std::optional<std::string> text;  // nothing: there is none, or it could not be read
    ClockLog log;
    std::string problem;  // why it could not be read: "TNCCLOCK.LOG: Path/File access error"
};
LoggedClock readLoggedClock(ClockLogFile& file);

// Adds the entry to the log as read, whole; the report's line when that
// fails ("TNCCLOCK.LOG: Disk full: this run is not in it"), else nothing.
std::optional<std::string> logRun(ClockLogFile& file, const LoggedClock& logged,
                                  const ClockLogEntry& entry);

// What a measurement may spend on this line.
MeasurementLimits limitsFor(const LineSettings& settings);

// "the TNC was 4.21 s behind (+/-0.03 s)", "the TNC is ..." (`now`), or
// "the TNC's clock cannot be measured: the TNC's clock is not set (...)".
std::string measuredText(const ClockMeasurement& measurement, bool now);

// "since the set at 2027-01-01 03:10 UTC: drifted 1.82 s in 24.0 h: ...",
// or "no drift yet: no set in TNCCLOCK.LOG yet".
std::string driftLine(const LoggedClock& logged, LogTime at, const ClockOffset& measured,
                      ClockLogEntry::Sync sync);

// The phase of the TNC's tick when the log's last set showed that it keeps
// its own: its error left then.
std::optional<ClockOffset> ownTickOfLastSet(const ClockLog& log);

ClockLogEntry::Sync syncOf(const ClockSync& sync);
LogTime logTimeOf(Instant instant);

}  // namespace morvik::send
