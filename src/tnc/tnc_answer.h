// What the TNC said after a command line: any bytes from the line, sorted
// into its echo of the command, its prompt, an error, a clock read back,
// monitored traffic, or text that is none of these. Only what follows the
// echo is the answer; what came before it is shown, not judged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/tnc_clock_reading.h"

namespace morvik::send {

struct TncAnswer {
    enum class Kind {
        Silent,      // no byte came
        LineEnd,     // only line ends came: a TNC with its echo off that said nothing more
        Echo,        // only the command came back
        Prompt,      // the prompt, after the echo or alone
        Error,       // a known error right after the line: the TNC did not take the command
        Clock,       // a clock read back (set or not)
        Unreadable,  // bytes that are none of the above
    };
    Kind kind = Kind::Silent;
    bool echo = false;                     // the command came back as sent
    bool prompt = false;                   // a prompt came after the command
    std::string error;                     // the error line, printable
    std::optional<TncClockReading> clock;  // the first line after the command that reads as a clock
    // Where the clock's line starts and ends in the bytes (at its CR or LF),
    // for the time it took on the line.
    std::size_t clockBegin = 0;
    std::size_t clockEnd = 0;
    std::vector<std::string> lines;  // the lines that came, as edited by their backspaces
    std::string shown;  // what came on one line, printable (lines joined by " | "), cut when long
};

// Whether the line is one of the TNC's known error answers: "EH?", "?EH",
// "?bad", "Input ignored", "Value out of range". Other lines that start
// with a question mark ("?APRS?", a monitored query) are not.
bool isTncError(std::string_view line);

// Whether the line is a prompt alone: letters, digits and hyphens ending
// in ":" or ">" ("cmd:", "CMD>", ">", ":", "N0CALL-1>"); noise from a line
// at another speed is none.
bool isTncPrompt(std::string_view line);

// Whether the line is the header of monitored traffic, "CALL>DEST...:"
// ("N0CALL>APRS,WIDE1-1 <UI>:", "N0CALL-9>APRS:?APRS?").
bool isMonitoredLine(std::string_view line);

// Sorts the bytes that came after sending `sentLine` (the command as written
// to the line, its backspaces and CR included). Lines end at CR or LF; a
// backspace or DEL takes back the character before it, NUL and BEL are
// dropped, a prompt at the start of a line is taken off what follows it.
// The answer is what follows the echo of the command (with the echo off,
// all that came); monitored traffic and its text line are passed over.
// Only a known error as the answer's first line is an Error. The kind is
// the first of Error, Clock, Unreadable, Prompt, Echo, LineEnd, Silent that
// applies. referenceYear is for two-digit years in a clock read back.
TncAnswer readTncAnswer(std::string_view bytes, std::string_view sentLine, int referenceYear);

// Whether all that came so far is (the start of) the echo of `sentLine`,
// its line end included: the TNC has not begun to answer.
bool onlyEchoSoFar(std::string_view bytes, std::string_view sentLine);

// Whether what came ends in a prompt on a line of its own, with nothing
// after it.
bool endsInPrompt(std::string_view bytes);

}  // namespace morvik::send
