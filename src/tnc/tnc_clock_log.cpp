/*
 * Turns clock log entries into text lines and reads them back, working on strings in memory
 * throughout. The writing side joins the fields with single blanks, and the reading side takes
 * them off one by one in the same order, so a change to the format has to be made on both sides.
 * Both use the same words for the state of the PC clock. A line that cannot be read becomes a note
 * with its line number and does not end the reading of the rest.
 */
#include "tnc/tnc_clock_log.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "text/printable_text.h"

namespace morvik::send {

namespace {

using namespace std::chrono;

constexpr std::string_view kLineEnd = "\r\n";
// The longest device name the log keeps whole.
constexpr std::size_t kLoggedDevice = 256;

// Seconds with three decimals, "-4.213", "0.004"; "-" for nothing.
std::string secondsField(std::optional<nanoseconds> time) {
    if (!time) {
        return "-";
    }
    // Rounding comes first, so that sign and digits come from the same value: -4.2126 s becomes
    // -4213 ms and prints "-", 4 and 213. The sign is printed on its own because -213 / 1000 is 0
    // and would lose the minus of "-0.213". A time of -0.4 ms rounds to 0 and prints "0.000".
    const long long millis = round<milliseconds>(*time).count();
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%s%lld.%03lld", millis < 0 ? "-" : "",
                  std::llabs(millis) / 1000, std::llabs(millis) % 1000);
    return text.data();
}

std::string offsetFields(const std::optional<ClockOffset>& offset) {
    // Two dashes, not one: an offset takes two fields on the line whether it was measured or not,
    // and readEntry counts on that.
    if (!offset) {
        return "- -";
    }
    return secondsField(offset->offset) + " " + secondsField(offset->bound);
}

// The next field, up to a blank; the view moves past it and the blank.
std::string_view nextField(std::string_view& rest) {
    // With no blank left the whole rest is the field and the view becomes empty. Further calls
    // then give empty fields, which readEntry refuses. Two blanks in a row also give an empty
    // field, so fields must be parted by exactly one.
    const std::size_t blank = rest.find(' ');
    const std::string_view field = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return field;
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // The range is checked before any character is read. On false, value may hold the digits read
    // so far, so callers use it only after true.
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "2027-01-02" and "03:10:07.412".
std::optional<LogTime> timeFields(std::string_view date, std::string_view time) {
    int y = 0;
    int mo = 0;
    int d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    int ms = 0;
    // The order matters: each size is tested before a character at a fixed place is looked at, so
    // a short or empty field ends the test early.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digitsAt(date, 0, 4, y) ||
        !digitsAt(date, 5, 2, mo) || !digitsAt(date, 8, 2, d) || time.size() != 12 ||
        time[2] != ':' || time[5] != ':' || time[8] != '.' || !digitsAt(time, 0, 2, h) ||
        !digitsAt(time, 3, 2, mi) || !digitsAt(time, 6, 2, s) || !digitsAt(time, 9, 3, ms)) {
        return std::nullopt;
    }
    const year_month_day day{year(y), month(static_cast<unsigned>(mo)),
                             std::chrono::day(static_cast<unsigned>(d))};
    // Digits carry no sign, so only the upper limits need a test. ok() refuses dates such as 30
    // February, and a second of 60 is refused too.
    if (!day.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    return sys_days(day) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

// "-4.213": whole seconds and up to three decimals.
std::optional<nanoseconds> secondsOf(std::string_view field) {
    // The sign is kept apart from the number, since the whole part of "-0.213" is 0 and cannot
    // carry it.
    const bool negative = field.starts_with('-');
    if (negative) {
        field.remove_prefix(1);
    }
    const std::size_t point = field.find('.');
    const std::string_view whole = field.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    long long count = 0;
    // Nine digits at most keep the result in range: 999999999 s is about 10^18 ns, and 64 bits
    // hold about 9.2 * 10^18. "4" is accepted without decimals, "4." and ".5" are not.
    if (whole.empty() || whole.size() > 9 || fraction.size() > 3 ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), count);
    if (error != std::errc() || end != whole.data() + whole.size()) {
        return std::nullopt;
    }
    long long millis = count * 1000;
    // The first decimal counts 100 ms, the next 10, the last 1: "4.2" gives 4000 + 200, "4.213"
    // gives 4000 + 200 + 10 + 3.
    long long scale = 100;
    for (const char c : fraction) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        millis += static_cast<long long>(c - '0') * scale;
        scale /= 10;
    }
    return milliseconds(negative ? -millis : millis);
}

// An offset and its bound, or "- -". False when the fields are neither.
bool offsetOf(std::string_view offset, std::string_view bound, std::optional<ClockOffset>& found) {
    // Only both dashes together mean "not measured". A single one goes on to secondsOf, which
    // finds no digits in it, and the line is refused.
    if (offset == "-" && bound == "-") {
        found.reset();
        return true;
    }
    const std::optional<nanoseconds> value = secondsOf(offset);
    const std::optional<nanoseconds> within = secondsOf(bound);
    if (!value || !within || *within < nanoseconds(0)) {
        return false;
    }
    found = ClockOffset{*value, *within};
    return true;
}

// The entry of one line, or why it is none.
std::string readEntry(std::string_view line, ClockLogEntry& entry) {
    std::string_view rest = line;
    const std::string_view date = nextField(rest);
    const std::string_view time = nextField(rest);
    const std::optional<LogTime> at = timeFields(date, time);
    if (!at) {
        return "no date and time in UTC";
    }
    entry.at = *at;
    const std::string_view speed = nextField(rest);
    const auto [end, error] =
        std::from_chars(speed.data(), speed.data() + speed.size(), entry.speed);
    // The number must fill the whole field, so "9600x" is refused, as is one too large for an int.
    if (error != std::errc() || end != speed.data() + speed.size() || entry.speed <= 0) {
        return "no speed";
    }
    const std::string_view sync = nextField(rest);
    if (sync == syncWord(ClockLogEntry::Sync::Synchronized)) {
        entry.sync = ClockLogEntry::Sync::Synchronized;
    } else if (sync == syncWord(ClockLogEntry::Sync::NotSynchronized)) {
        entry.sync = ClockLogEntry::Sync::NotSynchronized;
    } else if (sync == syncWord(ClockLogEntry::Sync::Unknown)) {
        entry.sync = ClockLogEntry::Sync::Unknown;
    } else {
        return "no state of the PC clock";
    }
    // The offset is taken in a statement of its own because nextField moves the view and C++ does
    // not fix the order in which arguments are evaluated. With both calls inside offsetOf's
    // arguments, offset and bound could change places.
    const std::string_view beforeOffset = nextField(rest);
    if (!offsetOf(beforeOffset, nextField(rest), entry.before)) {
        return "no offset before";
    }
    const std::string_view kind = nextField(rest);
    if (kind != "set" && kind != "measured") {
        return "neither set nor measured";
    }
    entry.set = kind == "set";
    const std::string_view afterOffset = nextField(rest);
    if (!offsetOf(afterOffset, nextField(rest), entry.after)) {
        return "no offset after";
    }
    // The device is all that remains, so its name may contain blanks. That works only as long as
    // it is the last field.
    if (rest.empty()) {
        return "no device";
    }
    entry.device = std::string(rest);
    return {};
}

}  // namespace

std::string_view syncWord(ClockLogEntry::Sync sync) {
    // With no default, a compiler that checks switches can point out a state added later. Each
    // state needs a word of its own without blanks, or readEntry could not tell it back.
    switch (sync) {
        case ClockLogEntry::Sync::Synchronized:
            return "synced";
        case ClockLogEntry::Sync::NotSynchronized:
            return "unsynced";
        case ClockLogEntry::Sync::Unknown:
            break;
    }
    return "unknown";
}

std::string clockLogHeader() {
    // Both lines begin with '#', which is how readClockLog knows to pass them over.
    return "# morvik-send's measurements of the TNC's clock, a line for each run: the PC's time "
           "in UTC," +
           std::string(kLineEnd) +
           "# speed, PC clock, offset before (s, TNC less PC) and bound, set or measured, "
           "offset after and bound, device" +
           std::string(kLineEnd);
}

std::string clockLogLine(const ClockLogEntry& entry) {
    // floor goes to the earlier midnight, so the time of day is never negative, even for an
    // instant before 1970.
    const auto day = floor<days>(entry.at);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{entry.at - day};
    std::array<char, 48> stamp{};
    // The padding gives the fixed widths that timeFields demands: 10 characters of date and 12 of
    // time, for years of up to four digits.
    std::snprintf(stamp.data(), stamp.size(), "%04d-%02u-%02u %02d:%02d:%02d.%03d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    // An empty device is written as "-", because readEntry refuses a line that ends before it.
    // Such an entry reads back with the device "-", not an empty one.
    return std::string(stamp.data()) + " " + std::to_string(entry.speed) + " " +
           std::string(syncWord(entry.sync)) + " " + offsetFields(entry.before) + " " +
           (entry.set ? "set" : "measured") + " " + offsetFields(entry.after) + " " +
           printableText(entry.device.empty() ? "-" : entry.device, kLoggedDevice) +
           std::string(kLineEnd);
}

ClockLog readClockLog(std::string_view text) {
    ClockLog log;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end is still read, and the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        // A fresh entry for each line, so that nothing from a half-read one carries over.
        ClockLogEntry entry;
        if (const std::string why = readEntry(line, entry); !why.empty()) {
            log.notes.push_back(std::string(kClockLogName) + " line " + std::to_string(number) +
                                " skipped: " + why);
            continue;
        }
        log.entries.push_back(std::move(entry));
    }
    return log;
}

std::string withEntry(std::string_view text, const ClockLogEntry& entry) {
    std::string log(text);
    if (log.empty()) {
        log = clockLogHeader();
    } else if (!log.ends_with('\n')) {
        // Without this the new entry would run on from an unfinished last line and both would be
        // lost. Now at most the unfinished one is skipped.
        log += kLineEnd;
    }
    return log + clockLogLine(entry);
}

}  // namespace morvik::send
