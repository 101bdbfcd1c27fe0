// Listening to the TNC after a command line, for a bounded time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "tnc/tnc_answer.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// The longest wait for the TNC's answer once the command is on the line: a
// TNC answers within a few characters' time, and at 300 baud its echo of a
// DAY line takes about 0.6 s, so a second holds the echo, the answer and
// the prompt at every speed.
inline constexpr std::chrono::milliseconds kListenTime{1000};
// An answer without a prompt is over when nothing more comes for this long.
inline constexpr std::chrono::milliseconds kQuietTime{300};
// A TNC that keeps talking is not heard beyond this many bytes.
inline constexpr std::size_t kHeardBytes = 4096;

struct Heard {
    std::string bytes;
    TncLine::Clock::time_point lastByteAt{};  // when the last bytes came
    bool stopped = false;                     // a signal to stop ended the listening
    std::optional<SendFailure> failure;       // the device failed while listening
};

// Reads until what came ends in the prompt, nothing more comes for the quiet
// time, kHeardBytes have come, or `bound` has passed since the call.
Heard listenToTnc(TncLine& line, std::chrono::milliseconds bound = kListenTime);

// The report's line on the answer to the DAY line:
//   "the TNC answered: DAY 261225031005 | cmd:"
//   "the TNC refused the command: EH?"
//   "no answer from the TNC within 1 s: it may be off, at another speed,
//    have its echo off, or be in KISS or host mode"
std::string answerLine(const TncAnswer& answer);

}  // namespace morvik::send
