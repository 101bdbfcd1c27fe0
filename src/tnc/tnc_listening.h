// Listening to the TNC after a command line, for as long as the line needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_file/line_settings.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// The least wait for the TNC's answer once the command is on the line.
inline constexpr std::chrono::milliseconds kListenTime{1000};
// On a slow line every wait is long enough for the TNC to think this long
// and then send this many characters: its echo, an answer and its prompt.
inline constexpr std::chrono::milliseconds kTncThought{300};
inline constexpr std::size_t kAnswerCharacters = 64;
// An answer is over when nothing more comes for this long (and two
// characters' time) once the TNC has begun it.
inline constexpr std::chrono::milliseconds kQuietTime{300};
// A prompt ends the listening once no byte follows it within a few
// characters' time: so does a call sign at the start of monitored traffic.
inline constexpr std::chrono::milliseconds kPromptSettle{30};
// A TNC that keeps talking is not heard beyond this many bytes.
inline constexpr std::size_t kHeardBytes = 4096;

// The longest listening on a line of these settings: `least`, or the TNC's
// thought and kAnswerCharacters when that is longer.
std::chrono::milliseconds listenBound(std::chrono::milliseconds least,
                                      const LineSettings& settings);

struct Heard {
    std::string bytes;
    TncLine::Clock::time_point lastByteAt{};  // when the last bytes came
    // For each read: how many bytes had come with it, and when it came.
    std::vector<std::pair<std::size_t, TncLine::Clock::time_point>> arrivals;
    bool stopped = false;                // a signal to stop ended the listening
    std::optional<SendFailure> failure;  // the device failed while listening
};

// Reads the answer to `sentLine` (as written, CR included) on a line of
// these settings until what came ends in a prompt with nothing after it,
// the TNC has begun to answer (a byte that is not the echo came) and then
// nothing more comes for the quiet time, kHeardBytes have come, or
// listenBound(least) has passed since the call.
Heard listenToTnc(TncLine& line, std::string_view sentLine, const LineSettings& settings,
                  std::chrono::milliseconds least = kListenTime);

// When the byte at `offset` of what was heard came: when its read came,
// less the time the bytes after it in that read took on the line.
TncLine::Clock::time_point arrivalOf(const Heard& heard, std::size_t offset,
                                     const LineSettings& settings);

// The report's line on the answer to the DAY line, having listened up to
// `bound`:
//   "the TNC answered: DAY 261225031005 | cmd:"
//   "the TNC refused the command: EH?"
//   "no answer from the TNC within 1 s: it may be off, at another speed,
//    have its echo off, or be in KISS or host mode"
std::string answerLine(const TncAnswer& answer, std::chrono::milliseconds bound);

// "1 s", "2.6 s": how long a listening lasted at most.
std::string boundText(std::chrono::milliseconds bound);

}  // namespace morvik::send
