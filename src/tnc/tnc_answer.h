// What the TNC said after a command line: any bytes from the line, sorted
// into its echo of the command, its prompt, an error, a clock read back, or
// text that is none of these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/tnc_clock_reading.h"

namespace morvik::send {

// The prompt of the common firmwares, shown when a command is done.
inline constexpr std::string_view kTncPrompt = "cmd:";

struct TncAnswer {
    enum class Kind {
        Silent,      // no byte came
        Echo,        // only the command came back
        Prompt,      // the prompt, after the echo or alone
        Error,       // an error line: the TNC did not take the command
        Clock,       // a clock read back (set or not)
        Unreadable,  // bytes that are none of the above
    };
    Kind kind = Kind::Silent;
    bool echo = false;                     // the command came back as sent
    bool prompt = false;                   // the prompt came
    std::string error;                     // the first error line, printable
    std::optional<TncClockReading> clock;  // the first line that reads as a clock
    std::vector<std::string> lines;        // the lines that came, as edited by their backspaces
    std::string shown;  // what came on one line, printable (lines joined by " | "), cut when long
};

// Whether the line is one of the TNC's error answers: "EH?", "?bad",
// "Input ignored", "Value out of range", or another line that starts with a
// question mark ("?clock not set" reads as a clock that was never set).
bool isTncError(std::string_view line);

// Sorts the bytes that came after sending `sentLine` (the command as written
// to the line, its backspaces and CR included). Lines end at CR or LF; a
// backspace or DEL takes back the character before it, NUL and BEL are
// dropped, the prompt at the start of a line is taken off what follows it.
// The kind is the first of Error, Clock, Unreadable, Prompt, Echo, Silent
// that applies. referenceYear is for two-digit years in a clock read back.
TncAnswer readTncAnswer(std::string_view bytes, std::string_view sentLine, int referenceYear);

}  // namespace morvik::send
