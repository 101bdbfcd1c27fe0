// MORVIK.BAT read back: only the four lines morvik writes are taken, and
// from them the COM port, its line settings and the stamp.
//
//   const Result<CommandOrder> order = readCommandText(bytes);
//   if (!order) {
//       report("MORVIK.BAT " + order.failure().text());  // "line 3: parity "X" is not N, E or O"
//   }
#pragma once

#include <string>
#include <string_view>

#include "command_file/command_file_format.h"
#include "command_file/line_settings.h"
#include "result/result.h"

namespace morvik {

struct CommandOrder {
    int comNumber = 0;  // the n of COMn, 1 to 9
    LineSettings settings;
    std::string stamp;  // YYMMDDHHMMSS, a valid date and time

    bool operator==(const CommandOrder&) const = default;
};

// The whole file's bytes. A failure names the line and what is wrong with it.
Result<CommandOrder> readCommandText(std::string_view bytes);

// What MORVIK.BAT's ECHO line puts on the line: five backspaces, "DAY ", the
// stamp, CR LF.
std::string dayLine(std::string_view stamp);

// The characters of the DAY line up to and including its CR, the end of the
// command for the TNC.
inline constexpr std::size_t kCharactersToCarriageReturn =
    kBackspaceRun.size() + kDayWord.size() + 12 + 1;

}  // namespace morvik
