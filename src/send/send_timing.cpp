/*
 * Decides when the DAY line has to leave for its CR to arrive on time, and words times for people
 * to read. The planner compares the file's moment with the current time, then keeps that moment,
 * picks a fresh one or gives the reason for sending neither. The text functions build on one
 * another, with long durations falling back to the coarser age wording. Nothing here reads a clock
 * or keeps state: the caller passes in the time and the zone offset.
 */
#include "send/send_timing.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace morvik::send {

namespace {

std::string plural(long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

// The stamp runs ahead of the write by the lead, so the lead comes off before comparing; a
// difference either way counts, up to and including the limit.
bool fileTimeMatches(Instant stampAt, Instant modified) {
    return std::chrono::abs(stampAt - kStampLead - modified) <= kFileTimeMatch;
}

SendPlan planSend(const Moment& fileMoment, std::chrono::seconds offset,
                  std::chrono::microseconds transmission, Instant now, bool exact) {
    using namespace std::chrono;
    SendPlan plan;
    plan.apart = now - fileMoment.at;
    plan.moment = fileMoment;
    plan.sendAt = fileMoment.at - transmission;
    // Positive apart means the moment is past, so it is negated here to measure how far ahead the
    // stamp lies.
    if (-plan.apart > nanoseconds(kStampLead + kStampTolerance)) {
        plan.kind = SendPlan::Kind::Ahead;
    } else if (plan.apart > nanoseconds(kOldestMoment)) {
        plan.kind = SendPlan::Kind::Passed;
    } else if (now <= plan.sendAt + kOnTimeTolerance) {
        plan.kind = SendPlan::Kind::FileMoment;
    } else if (exact) {
        plan.kind = SendPlan::Kind::Missed;
    } else {
        plan.kind = SendPlan::Kind::Fresh;
        // Rounding up comes after adding the transmission and margin, so at least the margin
        // remains before sending: a sum of 12:00:07.3 gives 12:00:08.
        const Instant at = ceil<seconds>(now + transmission + kFreshMargin);
        plan.moment = {at, LocalSeconds(floor<seconds>(at.time_since_epoch()) + offset)};
        plan.sendAt = at - transmission;
    }
    return plan;
}

std::string durationText(std::chrono::nanoseconds duration) {
    std::array<char, 40> text{};
    const double seconds = std::chrono::duration<double>(duration).count();
    if (duration < std::chrono::seconds(1)) {
        std::snprintf(text.data(), text.size(), "%.1f ms", seconds * 1000.0);
    } else if (duration >= std::chrono::minutes(1)) {
        return ageText(duration);
    } else {
        std::snprintf(text.data(), text.size(), "%.3f s", seconds);
    }
    return text.data();
}

std::string offsetText(std::chrono::nanoseconds offset, LocalSeconds target) {
    const bool before = offset < std::chrono::nanoseconds(0);
    // The sign becomes a word, because durationText would show any negative value as milliseconds.
    return durationText(before ? -offset : offset) + (before ? " before " : " after ") +
           timeOfDayText(target);
}

std::string ageText(std::chrono::nanoseconds age) {
    using namespace std::chrono;
    const long long total = duration_cast<seconds>(age).count();
    if (total < 60) {
        return plural(total, "second");
    }
    if (total < 3600) {
        return plural(total / 60, "minute");
    }
    if (total < 86400) {
        return plural(total / 3600, "hour");
    }
    return plural(total / 86400, "day");
}

std::string beyondText(std::chrono::nanoseconds age, std::chrono::nanoseconds limit) {
    std::string shown = ageText(age);
    const std::string limitText = ageText(limit);
    // Rounded down, an age just beyond the limit reads as the limit.
    if (shown == limitText || age <= limit) {
        return "more than " + limitText;
    }
    return shown;
}

std::string timeOfDayText(LocalSeconds time) {
    using namespace std::chrono;
    const hh_mm_ss clock{time - floor<days>(time)};
    std::array<char, 16> text{};
    std::snprintf(
        text.data(), text.size(), "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text.data();
}

std::string zoneText(std::chrono::seconds offset) {
    const long long total = offset.count();
    // The sign is printed separately, so -1800 s keeps its minus: UTC-00:30.
    const long long minutes = std::llabs(total) / 60;
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "UTC%c%02lld:%02lld", total < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text.data();
}

}  // namespace morvik::send
