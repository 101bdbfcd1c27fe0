#include "send/command_reading.h"

#include <array>
#include <cstddef>
#include <vector>

namespace morvik::send {

namespace {

constexpr std::size_t kLineCount = 4;
constexpr std::string_view kBackspaces = "\b\b\b\b\b";

// A refusal that names the line.
CommandReading refused(std::size_t line, const std::string& what) {
    return {std::nullopt, "line " + std::to_string(line) + ": " + what};
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// Expects digits the caller has already checked, at most four of them here, so the int cannot
// overflow; "07" gives 7.
int number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// "" when the field holds one of the choices; otherwise what is wrong.
std::string fieldProblem(std::string_view name, std::string_view value, std::string_view choices) {
    if (value.empty()) {
        return std::string(name) + " is empty (" + std::string(choices) + ")";
    }
    return std::string(name) + " " + quoted(value) + " is not " + std::string(choices);
}

// The views point into the bytes given to splitLines and are valid only as long as those are.
struct Lines {
    std::vector<std::string_view> lines;
    std::string problem;
};

// The four lines without their CR LF, or what is wrong with the line ends.
Lines splitLines(std::string_view bytes) {
    Lines result;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t number = result.lines.size() + 1;
        if (number > kLineCount) {
            result.problem = "line " + std::to_string(number) +
                             ": morvik writes four lines, and nothing after them";
            return result;
        }
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            result.problem = "line " + std::to_string(number) + ": does not end in CR LF";
            return result;
        }
        // An LF at the very start of a line has no CR of its own. Testing that first keeps
        // bytes[end - 1] from reading the previous line's LF, or from reaching before the text
        // when at is 0.
        if (end == at || bytes[end - 1] != '\r') {
            result.problem = "line " + std::to_string(number) + ": ends in LF alone, not CR LF";
            return result;
        }
        // Leaves out the CR: for "AB\r\n" with at 0, end is 3 and the length is 2.
        result.lines.push_back(bytes.substr(at, end - 1 - at));
        at = end + 1;
    }
    if (result.lines.size() < kLineCount) {
        result.problem = "line " + std::to_string(result.lines.size() + 1) +
                         ": missing; morvik writes four lines";
    }
    return result;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The stamp's fields as morvik writes them: the seconds field may read 60
// and the hour 24 (00:00:01 of the next day), as older versions wrote them.
bool validStamp(std::string_view stamp) {
    // Tested first, because the fields below are cut at fixed places and number takes digits only.
    if (stamp.size() != 12 || !allDigits(stamp)) {
        return false;
    }
    const int year = 2000 + number(stamp.substr(0, 2));
    const int month = number(stamp.substr(2, 2));
    const int day = number(stamp.substr(4, 2));
    const int hour = number(stamp.substr(6, 2));
    const int minute = number(stamp.substr(8, 2));
    const int second = number(stamp.substr(10, 2));
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return false;
    }
    const int daysInMonth =
        kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leapYear(year) ? 1 : 0);
    // Hour 24 passes only as 240000 or 240001; 240002 and 240100 are refused.
    const bool endOfDay = hour == 24 && minute == 0 && second <= 1;
    return day >= 1 && day <= daysInMonth && (hour <= 23 || endOfDay) && minute <= 59 &&
           second <= 60;
}

// Line 3: "MODE COMn: speed,parity,data,stop > NUL".
CommandReading readModeLine(std::string_view line) {
    constexpr std::string_view kStart = "MODE COM";
    constexpr std::string_view kEnd = " > NUL";
    const std::size_t colon = line.find(": ");
    // The last test keeps ": " from sharing its blank with " > NUL". In "MODE COM1: > NUL" the
    // colon is at 9 and the ending starts at 10, so 11 > 10 refuses the line; otherwise the length
    // of the fields below would wrap around. ends_with comes earlier, so the subtraction here
    // cannot wrap either.
    if (!line.starts_with(kStart) || colon == std::string_view::npos || !line.ends_with(kEnd) ||
        colon + 2 > line.size() - kEnd.size()) {
        return refused(3, "expected \"MODE COMn: speed,parity,data bits,stop bits > NUL\"");
    }
    const std::string_view port = line.substr(kStart.size(), colon - kStart.size());
    // One digit only, so "10" is refused as well as "0" and an empty port.
    if (port.size() != 1 || port[0] < '1' || port[0] > '9') {
        return refused(3, fieldProblem("the COM port", port, "1 to 9"));
    }
    std::string_view fields = line.substr(colon + 2, line.size() - kEnd.size() - colon - 2);
    std::array<std::string_view, 4> field{};
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::size_t comma = fields.find(',');
        const bool last = i + 1 == field.size();
        // A comma must follow each of the first three fields and none the fourth. "9600,N,8" fails
        // at the third field for want of a comma, "9600,N,8,1,1" at the fourth for having one.
        if ((comma == std::string_view::npos) != last) {
            return refused(3,
                           "expected four settings separated by commas: speed,parity,data "
                           "bits,stop bits");
        }
        // In the last round comma is npos, so substr takes all that is left.
        field[i] = fields.substr(0, comma);
        fields = last ? std::string_view() : fields.substr(comma + 1);
    }

    CommandOrder order;
    order.comNumber = port[0] - '0';
    // A settings file written for 300 baud holds "300 ": the blank is no part
    // of the speed.
    std::string_view speed = field[0];
    while (speed.ends_with(' ')) {
        speed.remove_suffix(1);
    }
    if (speed != "300" && speed != "1200" && speed != "2400" && speed != "4800" &&
        speed != "9600") {
        // Quotes the field as it stands in the file, with its trailing blanks.
        return refused(3, fieldProblem("the speed", field[0], "300, 1200, 2400, 4800 or 9600"));
    }
    order.settings.speed = number(speed);
    const std::string_view parity = field[1];
    if (parity == "N" || parity == "n") {
        order.settings.parity = Parity::None;
    } else if (parity == "E" || parity == "e") {
        order.settings.parity = Parity::Even;
    } else if (parity == "O" || parity == "o") {
        order.settings.parity = Parity::Odd;
    } else {
        return refused(3, fieldProblem("the parity", parity, "N, E or O"));
    }
    if (field[2] != "7" && field[2] != "8") {
        return refused(3, fieldProblem("data bits", field[2], "7 or 8"));
    }
    order.settings.dataBits = number(field[2]);
    if (field[3] != "1" && field[3] != "2") {
        return refused(3, fieldProblem("stop bits", field[3], "1 or 2"));
    }
    order.settings.stopBits = number(field[3]);
    return {order, {}};
}

}  // namespace

CommandReading readCommandText(std::string_view bytes) {
    const Lines split = splitLines(bytes);
    if (!split.problem.empty()) {
        return {std::nullopt, split.problem};
    }
    const std::vector<std::string_view>& lines = split.lines;
    if (lines[0] != ": MORVIK.BAT") {
        return refused(1, "expected \": MORVIK.BAT\"");
    }
    if (lines[1] != "@ECHO OFF") {
        return refused(2, "expected \"@ECHO OFF\"");
    }
    CommandReading reading = readModeLine(lines[2]);
    if (!reading.order) {
        return reading;
    }

    // Line 4: "ECHO ", five backspaces, "DAY ", the stamp, " > COMn:".
    const std::string prefix = "ECHO " + std::string(kBackspaces) + "DAY ";
    const std::string redirect = " > COM" + std::to_string(reading.order->comNumber) + ":";
    std::string_view line = lines[3];
    if (!line.starts_with(prefix)) {
        return refused(4, R"(expected "ECHO ", five backspaces and "DAY ")");
    }
    // Removed before the ending is tested, so the two can never overlap on a short line.
    line.remove_prefix(prefix.size());
    if (!line.ends_with(redirect)) {
        return refused(4, "expected the stamp and " + quoted(redirect) + ", the port of line 3");
    }
    line.remove_suffix(redirect.size());
    // What remains must be the stamp alone; one extra blank makes thirteen characters and is
    // refused.
    if (!validStamp(line)) {
        return refused(4, "the stamp " + quoted(line) +
                              " is no date and time of twelve digits (YYMMDDHHMMSS)");
    }
    reading.order->stamp = std::string(line);
    return reading;
}

// Takes the stamp as given, without checking it. A stamp of twelve digits gives 23 bytes: five
// backspaces, "DAY ", the digits and CR LF.
std::string dayLine(std::string_view stamp) {
    return std::string(kBackspaces) + "DAY " + std::string(stamp) + "\r\n";
}

}  // namespace morvik::send
