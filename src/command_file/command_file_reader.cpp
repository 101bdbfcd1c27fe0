#include "command_file/command_file_reader.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "clock/clock_stamp.h"
#include "settings/port_choices.h"
#include "settings/settings_file_name.h"
#include "text/printable_text.h"

namespace morvik {

namespace {

// The stop bits MODE takes, where the setup offers kStopBitsChoices.
constexpr std::array<std::string_view, 2> kModeStopBits{"1", "2"};

// A refusal that names the line.
SendFailure refused(std::size_t line, const std::string& what) {
    return {std::string(kCommandFileName) + " line " + std::to_string(line) + ": " + what, {}};
}

// The MODE line's settings, each with the line of TNC.INI it came from.
struct Setting {
    std::string_view name;
    int settingsLine;
};
constexpr Setting kComPort{"the COM port", 1};
constexpr Setting kSpeed{"the speed", 2};
constexpr Setting kParity{"the parity", 3};
constexpr Setting kDataBits{"data bits", 4};
constexpr Setting kStopBits{"stop bits", 5};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Bytes of the file in a message: escaped where not printable, cut when long.
std::string shownQuoted(std::string_view bytes) {
    return quoted(printableText(bytes));
}

// Checks neither for digits nor for overflow, so callers pass text that isChoice has already
// accepted.
int number(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// "a, b or c".
std::string choicesText(std::span<const std::string_view> choices) {
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            text += i + 1 == choices.size() ? " or " : ", ";
        }
        text += choices[i];
    }
    return text;
}

// A setting that holds none of the choices, with where it came from: the
// remedy is in TNC.INI, from which morvik wrote it.
SendFailure settingRefused(const Setting& setting, std::string_view value,
                           std::string_view choices) {
    const std::string origin = " (" + std::string(kSettingsFileName) + " line " +
                               std::to_string(setting.settingsLine) + ", as written to " +
                               std::string(kCommandFileName) + " line 3)";
    std::string reason = std::string(setting.name);
    // An empty value gets its own wording, as a pair of quotes with nothing between them would be
    // easy to miss in the message.
    if (value.empty()) {
        reason += origin + " is empty, not " + std::string(choices);
    } else {
        reason += " " + shownQuoted(value) + origin + " is not " + std::string(choices);
    }
    return {reason, "correct " + std::string(kSettingsFileName) + " and run morvik again"};
}

// The four lines without their CR LF, or what is wrong with the line ends.
Result<std::vector<std::string_view>> splitLines(std::string_view bytes) {
    // These views point into bytes and are valid only as long as the caller's buffer is.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t number = lines.size() + 1;
        if (number > kCommandFileLineCount) {
            return refused(number, "morvik writes four lines, and nothing after them");
        }
        // Searching for the LF rather than the CR LF pair lets a file with converted line ends get
        // its own message and remedy below.
        const std::size_t end = bytes.find(kCommandLineEnd.back(), at);
        if (end == std::string_view::npos) {
            return refused(number, "does not end in CR LF");
        }
        // An LF at the very start of a line has no CR of its own. Testing end == at first also
        // keeps end - 1 from going below zero at the start of the file.
        if (end == at || bytes[end - 1] != kCommandLineEnd.front()) {
            SendFailure why = refused(number, "ends in LF alone, not CR LF");
            why.remedy =
                "converted to LF line ends, for example by git or an editor: run morvik again";
            return why;
        }
        lines.push_back(bytes.substr(at, end - 1 - at));
        at = end + 1;
    }
    if (lines.size() < kCommandFileLineCount) {
        return refused(lines.size() + 1, "missing; morvik writes four lines");
    }
    return lines;
}

// Line 3: "MODE COMn: speed,parity,data,stop > NUL".
Result<CommandOrder> readModeLine(std::string_view line) {
    const std::size_t colon = line.find(kModeSeparator);
    // The last condition keeps the separator and the ending from sharing a blank. In "MODE COM4: >
    // NUL" the separator ends at 11 but the ending begins at 10; without the refusal, the length
    // of the fields computed below would wrap around to a huge number.
    if (!line.starts_with(kModeStart) || colon == std::string_view::npos ||
        !line.ends_with(kDiscardReport) ||
        colon + kModeSeparator.size() > line.size() - kDiscardReport.size()) {
        return refused(3, "expected \"MODE COMn: speed,parity,data bits,stop bits > NUL\"");
    }
    const std::string_view port = line.substr(kModeStart.size(), colon - kModeStart.size());
    // One digit exactly: an empty port, "0" and "12" are all refused, and the message points to
    // the setting's line rather than to the MODE syntax.
    if (port.size() != 1 || port[0] < '1' || port[0] > '9') {
        return settingRefused(kComPort, port, "1 to 9");
    }
    const std::size_t first = colon + kModeSeparator.size();
    std::string_view fields = line.substr(first, line.size() - kDiscardReport.size() - first);
    std::array<std::string_view, 4> field{};
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::size_t comma = fields.find(',');
        const bool last = i + 1 == field.size();
        // A comma must follow each of the first three fields and none may follow the fourth.
        // "9600,N,8" fails at the third field, "9600,N,8,1,5" at the fourth.
        if ((comma == std::string_view::npos) != last) {
            return refused(3,
                           "expected four settings separated by commas: speed,parity,data "
                           "bits,stop bits");
        }
        // For the last field comma is npos, and substr then takes all that remains.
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
    if (!isChoice(speed, kBaudRateChoices)) {
        // Shows the field with its blanks, as it stands in the file, not the trimmed speed.
        return settingRefused(kSpeed, field[0], choicesText(kBaudRateChoices));
    }
    order.settings.speed = number(speed);
    const std::string_view parity = field[1];
    // Paired by index with kParityChoices and its lower-case twin, so the order must stay the same
    // in all three. A choice added there without an entry here would read as Parity::None, the
    // enum's zero value.
    constexpr std::array<Parity, kParityChoices.size()> kParities{Parity::None, Parity::Even,
                                                                  Parity::Odd};
    bool parityKnown = false;
    for (std::size_t i = 0; i < kParities.size(); ++i) {
        if (parity == kParityChoices[i] || parity == kParityChoicesLowerCase[i]) {
            order.settings.parity = kParities[i];
            parityKnown = true;
        }
    }
    if (!parityKnown) {
        return settingRefused(kParity, parity, choicesText(kParityChoices));
    }
    if (!isChoice(field[2], kDataBitsChoices)) {
        return settingRefused(kDataBits, field[2], choicesText(kDataBitsChoices));
    }
    order.settings.dataBits = number(field[2]);
    if (!isChoice(field[3], kModeStopBits)) {
        return settingRefused(kStopBits, field[3], choicesText(kModeStopBits));
    }
    order.settings.stopBits = number(field[3]);
    return order;
}

}  // namespace

Result<CommandOrder> readCommandText(std::string_view bytes, int referenceYear) {
    const Result<std::vector<std::string_view>> split = splitLines(bytes);
    if (!split) {
        return split.failure();
    }
    const std::vector<std::string_view>& lines = *split;
    if (lines[0] != kLabelLine) {
        return refused(1, "expected " + quoted(kLabelLine));
    }
    if (lines[1] != kEchoOffLine) {
        return refused(2, "expected " + quoted(kEchoOffLine));
    }
    Result<CommandOrder> reading = readModeLine(lines[2]);
    if (!reading) {
        return reading;
    }

    // Line 4: "ECHO ", five backspaces, "DAY ", the stamp, " > COMn:".
    const std::string prefix =
        std::string(kEchoStart) + std::string(kBackspaceRun) + std::string(kDayWord);
    const std::string redirect =
        std::string(kDeviceStart) + std::to_string(reading->comNumber) + ":";
    std::string_view line = lines[3];
    if (!line.starts_with(prefix)) {
        return refused(4, R"(expected "ECHO ", five backspaces and "DAY ")");
    }
    // Removed before the ending is tested, so that the two cannot overlap; what is left after both
    // is the stamp alone, and a stray blank around it fails the check of twelve digits.
    line.remove_prefix(prefix.size());
    if (!line.ends_with(redirect)) {
        return refused(4, "expected the stamp and " + quoted(redirect) + ", the port of line 3");
    }
    line.remove_suffix(redirect.size());
    if (!isValidClockStamp(line, referenceYear)) {
        return refused(4, "the stamp " + shownQuoted(line) +
                              " is no date and time of twelve digits (YYMMDDHHMMSS)");
    }
    // Copied into a string of its own, so the order outlives the file's bytes.
    reading->stamp = std::string(line);
    return reading;
}

// Puts the stamp in as given, without a check. With twelve digits the result is 5 + 4 + 12 + 2 =
// 23 characters, the CR being the 22nd, which is the count in kCharactersToCarriageReturn.
std::string dayLine(std::string_view stamp) {
    return std::string(kBackspaceRun) + std::string(kDayWord) + std::string(stamp) +
           std::string(kCommandLineEnd);
}

}  // namespace morvik
