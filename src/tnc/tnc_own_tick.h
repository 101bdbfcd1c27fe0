// A TNC that keeps its own tick: at the CR of a set it takes the stamp's
// seconds count but keeps the phase of its second, so after a set right on
// the PC's second it still ticks at its old fraction of the PC's second.
// The set is then planned against that phase: the line reaches it just
// after one of its ticks, with the stamp that leaves it at most half a
// second off.
#pragma once

#include <chrono>
#include <string>

#include "tnc/tnc_clock_measurement.h"

namespace morvik::send {

// The fraction of the PC's second at which the TNC's seconds tick, in
// [0, 1 s): 0.3 s for a TNC 4.3 s behind or 0.7 s ahead.
std::chrono::nanoseconds tickPhase(const ClockOffset& offset);

// Whether the error left after a set is the tick's phase measured before
// it (the two offsets differ by whole seconds, within their bounds) while
// it is no mere rounding of a right clock.
bool keepsOwnTick(const ClockOffset& before, const ClockOffset& after);

// "the TNC keeps its own tick at .30 s: it reads 0.30 s behind".
std::string ownTickText(const ClockOffset& after);

// How much later than the stamp's own second (earlier when below zero) the
// line is to reach a TNC that keeps its own tick at the phase of `before`,
// with the stamp's second unchanged: just after its tick, by the bound and a
// margin, which leaves it `phase` behind for a tick before the half second,
// and `1 s - phase` ahead for one after.
std::chrono::nanoseconds ownTickShift(const ClockOffset& before);

}  // namespace morvik::send
