// --probe: at which speed the TNC answers, when it gives no prompt at the
// speed of TNC.INI. Only a CR, the KISS exit and Ctrl-C are sent: never a
// DAY line.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "command_file/line_settings.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// The speeds TNC.INI may name (the setup's choices), and two more that TNCs
// are often set to.
inline constexpr std::array<int, 7> kProbedSpeeds = {300, 1200, 2400, 4800, 9600, 19200, 38400};
// How long each try waits for the prompt at least (listenBound makes it
// longer on a slow line).
inline constexpr std::chrono::milliseconds kProbeListenTime{500};
// The frame that ends KISS mode, then Ctrl-C, the command character.
inline constexpr std::string_view kKissExit = "\xc0\xff\xc0";
inline constexpr std::string_view kCommandCharacter = "\x03";

struct SpeedProbe {
    std::optional<int> speed;    // where the prompt came
    bool afterKissExit = false;  // only once the KISS exit and Ctrl-C were sent
    bool stopped = false;        // a signal to stop came
    std::string report;  // "the TNC answers at 1200 baud; TNC.INI says 9600: correct its line 2"
};

// Tries a CR at the file's speed and then at each other of kProbedSpeeds,
// each with the file's character form; when no prompt came at any, tries
// each again with the KISS exit and Ctrl-C before the CR. Any prompt
// ("cmd:", "CMD>", ">") counts. Leaves the line at the file's speed.
SpeedProbe probeTncSpeed(TncLine& line, const LineSettings& file);

// The longest a probe takes on a line of the file's settings: every try
// listening its longest.
std::chrono::milliseconds probeTime(const LineSettings& file);

}  // namespace morvik::send
