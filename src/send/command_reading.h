// MORVIK.BAT read back: only the four lines morvik writes are taken, and
// from them the COM port, its line settings and the stamp.
//
//   const CommandReading reading = readCommandText(bytes);
//   if (!reading.order) {
//       report("MORVIK.BAT " + reading.problem);  // "line 3: parity "X" is not N, E or O"
//   }
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "send/line_settings.h"

namespace morvik::send {

struct CommandOrder {
    int comNumber = 0;  // the n of COMn, 1 to 9
    LineSettings settings;
    std::string stamp;  // YYMMDDHHMMSS, a valid date and time

    bool operator==(const CommandOrder&) const = default;
};

struct CommandReading {
    std::optional<CommandOrder> order;
    std::string problem;  // without an order: the line and what is wrong with it
};

// The whole file's bytes.
CommandReading readCommandText(std::string_view bytes);

// What MORVIK.BAT's ECHO line puts on the line: five backspaces, "DAY ", the
// stamp, CR LF.
std::string dayLine(std::string_view stamp);

// The characters of the DAY line up to and including its CR, the end of the
// command for the TNC.
inline constexpr std::size_t kCharactersToCarriageReturn = 5 + 4 + 12 + 1;

}  // namespace morvik::send
