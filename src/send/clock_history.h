// --history: TNCCLOCK.LOG as a table, a row for each run, with the drift
// since the set before it and the drift's mean over the log.
#pragma once

#include <string>

#include "tnc/tnc_clock_log.h"

namespace morvik::send {

//   UTC               speed  PC clock  before (s)     run       after (s)      drift since the set
//   before 2027-01-01 03:10   9600  synced    -4.21 +/-0.03  set       +0.01 +/-0.03  - 2027-01-02
//   03:10   9600  synced    -1.81 +/-0.03  set       +0.00 +/-0.02  21 ppm slow (+/-0.7 ppm) mean
//   drift over 1 interval between sets (24.0 h): 21 ppm slow (+/-0.7 ppm)
// A log without an interval ends in "mean drift: none yet: ..." instead.
std::string historyTable(const ClockLog& log);

}  // namespace morvik::send
