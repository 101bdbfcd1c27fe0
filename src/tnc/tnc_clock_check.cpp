/*
 * Asks the TNC for its clock and judges the reading against the PC's time at the moment the answer
 * began. checkTncClock clears old input, sends the query, listens and has readTncAnswer sort the
 * bytes; a step that yields no usable clock leaves through failed() with its own report. Only a
 * clock that is set goes on to clockAgrees for the verdict and to clockReport for the text.
 * clockReport calls clockAgrees again, so both must get the same reading and PC time, or flag and
 * text could disagree.
 */
#include "tnc/tnc_clock_check.h"

#include <array>
#include <cstdio>
#include <string>

#include "clock/clock_stamp.h"
#include "tnc/tnc_listening.h"

namespace morvik::send {

namespace {

using PcTime = std::chrono::local_time<std::chrono::nanoseconds>;

std::string dateText(std::chrono::local_days day) {
    const std::chrono::year_month_day date{day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

// "03:10:05" or, with centiseconds, "03:10:05.31".
std::string timeText(PcTime time, bool centiseconds) {
    using namespace std::chrono;
    // floor, unlike a truncating cast, also gives the day's start for times before 1970, so the
    // time of day is never negative.
    const auto day = floor<days>(time);
    const hh_mm_ss<nanoseconds> clock{time - day};
    std::array<char, 32> text{};
    std::snprintf(
        text.data(), text.size(), "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    std::string shown = text.data();
    if (centiseconds) {
        // The division cuts rather than rounds: 999 ms gives .99, where rounding would give .100.
        std::snprintf(
            text.data(), text.size(), ".%02d",
            static_cast<int>(duration_cast<milliseconds>(clock.subseconds()).count() / 10));
        shown += text.data();
    }
    return shown;
}

// "12.3 to 13.3 s" under two minutes, then the nearest whole "5 minutes",
// "2 hours", "1 day" of the middle.
std::string apartText(std::chrono::nanoseconds nearest, std::chrono::nanoseconds farthest) {
    using namespace std::chrono;
    const auto unit = [](long long count, const char* name) {
        return std::to_string(count) + " " + name + (count == 1 ? "" : "s");
    };
    // The middle of the range picks the unit and, from two minutes up, is the only value shown.
    const nanoseconds apart = (nearest + farthest) / 2;
    if (apart < minutes(2)) {
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "%.1f to %.1f s", duration<double>(nearest).count(),
                      duration<double>(farthest).count());
        return text.data();
    }
    // The limits lie below the full hour and day so that rounding never shows "60 minutes" or "24
    // hours": 59 minutes already reads "1 hour", and 23 hours "1 day".
    if (apart < minutes(59)) {
        return unit(round<minutes>(apart).count(), "minute");
    }
    if (apart < hours(23)) {
        return unit(round<hours>(apart).count(), "hour");
    }
    return unit(round<days>(apart).count(), "day");
}

// Works on a copy of the check, so stopped and answer must be filled in before the call to be part
// of the result; set keeps its default, false.
ClockCheck failed(ClockCheck check, std::string report) {
    check.report = std::move(report);
    return check;
}

}  // namespace

bool clockAgrees(std::chrono::local_seconds reading, PcTime pc) {
    using namespace std::chrono;
    // Both limits are exclusive. A reading of 03:10:05 agrees with PC times after 03:10:04 and
    // before 03:10:07.
    return reading + seconds(1) > pc - seconds(1) && reading < pc + seconds(1);
}

std::string clockReport(std::chrono::local_seconds reading, PcTime pc, std::string_view zoneName) {
    using namespace std::chrono;
    const local_days readingDay = floor<days>(reading);
    const local_days pcDay = floor<days>(pc);
    const bool dates = readingDay != pcDay;
    std::string report = "TNC clock " + (dates ? dateText(readingDay) : std::string()) +
                         timeText(reading, false) + ", PC " +
                         (dates ? dateText(pcDay) : std::string()) + timeText(pc, true) +
                         std::string(zoneName) + ": ";
    if (clockAgrees(reading, pc)) {
        return report + "set";
    }
    // The TNC's time lies in [reading, reading + 1 s).
    const bool behind = reading < pc;
    // Measured from the edge of the TNC's second that is closer to the PC. A reading of 03:09:52
    // ends at 03:09:53, 12.31 s before 03:10:05.31; a reading of 03:10:10 starts 4.69 s after it.
    // Readings that agree have already returned, so this is at least one second.
    const nanoseconds nearest = behind ? pc - (reading + seconds(1)) : reading - pc;
    const nanoseconds farthest = nearest + seconds(1);
    return report + apartText(nearest, farthest) + (behind ? " behind" : " ahead") +
           ": the TNC did not take the time; check its answer to the DAY line and that it takes "
           "the clock command with " +
           std::to_string(kClockStampLength) + " digits";
}

ClockCheck checkTncClock(TncLine& line, const LineSettings& settings, const PcClock& pcClock,
                         std::string_view zoneName) {
    using namespace std::chrono;
    ClockCheck check;
    // A late prompt or noise of the line before is no answer to the query.
    line.discardInput();
    const TncSent sent = line.send(kClockQuery);
    if (sent.stopped) {
        check.stopped = true;
        return failed(check, "stopped while reading the TNC's clock");
    }
    if (sent.failure) {
        return failed(check,
                      "DAY could not be sent to read the TNC's clock: " + sent.failure->text());
    }
    const milliseconds bound = listenBound(kListenTime, settings);
    const Heard heard = listenToTnc(line, kClockQuery, settings);
    // The two clocks are read back to back, because the pair ties the line's clock to the PC's.
    // Work done between them, such as reading the answer, would shift the PC time computed below.
    const TncLine::Clock::time_point heardAt = line.now();
    const PcTime pcNow = pcClock();
    if (heard.stopped) {
        check.stopped = true;
        return failed(check, "stopped while reading the TNC's clock");
    }
    if (heard.failure) {
        return failed(check,
                      "the device failed while reading the TNC's clock: " + heard.failure->text());
    }
    const int referenceYear = static_cast<int>(year_month_day{floor<days>(pcNow)}.year());
    check.answer = readTncAnswer(heard.bytes, kClockQuery, referenceYear);
    const TncAnswer& answer = check.answer;
    switch (answer.kind) {
        case TncAnswer::Kind::Silent:
            return failed(check, "no answer to DAY within " + boundText(bound) +
                                     ": check that the TNC is on, in command mode (not KISS or "
                                     "host mode) and at the speed of TNC.INI");
        case TncAnswer::Kind::Error:
            return failed(check, "the TNC refused DAY: " + answer.error +
                                     ": its firmware may not read its clock back");
        case TncAnswer::Kind::Clock:
            break;
        // Line ends alone, an echo, a bare prompt and unreadable text all end here: something
        // came, but no clock.
        default:
            return failed(check,
                          "the TNC's answer to DAY cannot be read as a clock: " + answer.shown +
                              ": check that it shows its clock as mm/dd/yyyy hh:mm:ss (its "
                              "DAYSTR setting) or as dd-Mon-yy hh:mm:ss");
    }
    // The optional holds a value here, since readTncAnswer gives Kind::Clock only when it has
    // stored a clock.
    if (!answer.clock->set) {
        return failed(check, "the TNC's clock is not set (" + answer.shown +
                                 "): it did not take the DAY line; check its answer to it");
    }
    // The TNC read its clock as it began the line: one character's time
    // before the line's first character came.
    const TncLine::Clock::time_point began =
        arrivalOf(heard, answer.clockBegin, settings) - transmissionTime(settings, 1);
    // Takes the PC's time back to when the answer began: if that was 0.2 s before heardAt, pc is
    // pcNow less 0.2 s. Without this, listening time would count as the TNC being behind.
    const PcTime pc = pcNow - (heardAt - began);
    check.set = clockAgrees(answer.clock->time, pc);
    check.report = clockReport(answer.clock->time, pc, zoneName);
    return check;
}

}  // namespace morvik::send
