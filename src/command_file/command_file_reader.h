// MORVIK.BAT read back: only the four lines morvik writes are taken, and
// from them the COM port, its line settings and the stamp.
//
//   const Result<CommandOrder> order = readCommandText(bytes, 2026);
//   if (!order) {
//       report(order.failure().text());
//       // "the parity "X" (TNC.INI line 3, as written to MORVIK.BAT line 3) is
//       //  not N, E or O: correct TNC.INI and run morvik again"
//   }
#pragma once

#include <string>
#include <string_view>

#include "clock/clock_stamp.h"
#include "command_file/command_file_format.h"
#include "command_file/line_settings.h"
#include "failure/result.h"

namespace morvik {

struct CommandOrder {
    int comNumber = 0;  // the n of COMn, 1 to 9
    LineSettings settings;
    std::string stamp;  // YYMMDDHHMMSS, a valid date and time

    bool operator==(const CommandOrder&) const = default;
};

// The whole file's bytes, its stamp's date read in the century nearest to
// referenceYear (so "000229" read in 2099 is no date). A failure names the
// line of MORVIK.BAT and what is wrong with it, and for a setting the line
// of TNC.INI it came from and what to do.
Result<CommandOrder> readCommandText(std::string_view bytes, int referenceYear);

// What MORVIK.BAT's ECHO line puts on the line: five backspaces, "DAY ", the
// stamp, CR LF.
std::string dayLine(std::string_view stamp);

// The characters of the DAY line up to and including its CR, the end of the
// command for the TNC.
inline constexpr std::size_t kCharactersToCarriageReturn =
    kBackspaceRun.size() + kDayWord.size() + kClockStampLength + 1;

}  // namespace morvik
