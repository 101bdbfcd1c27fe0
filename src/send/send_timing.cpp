#include "send/send_timing.h"

#include <array>
#include <cstdio>

namespace morvik::send {

namespace {

int twoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

std::string plural(long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

LocalSeconds stampLocalTime(std::string_view stamp, int referenceYear) {
    using namespace std::chrono;
    const int shortYear = twoDigits(stamp, 0);
    int year = referenceYear - referenceYear % 100 + shortYear;
    if (year - referenceYear > 50) {
        year -= 100;
    } else if (referenceYear - year > 50) {
        year += 100;
    }
    const year_month_day date{std::chrono::year(year),
                              month(static_cast<unsigned>(twoDigits(stamp, 2))),
                              day(static_cast<unsigned>(twoDigits(stamp, 4)))};
    return local_days(date) + hours(twoDigits(stamp, 6)) + minutes(twoDigits(stamp, 8)) +
           seconds(twoDigits(stamp, 10));
}

SendPlan planSend(Instant target, std::chrono::microseconds transmission, Instant now, bool force) {
    SendPlan plan;
    plan.sendAt = target - transmission;
    plan.apart = now - target;
    if (plan.apart < -std::chrono::nanoseconds(kStampTolerance)) {
        plan.kind = SendPlan::Kind::Ahead;
    } else if (plan.apart > std::chrono::nanoseconds(kStampTolerance) && !force) {
        plan.kind = SendPlan::Kind::Stale;
    } else if (now >= plan.sendAt) {
        plan.kind = SendPlan::Kind::Late;
    } else {
        plan.kind = SendPlan::Kind::OnTime;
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

std::string timeOfDayText(LocalSeconds time) {
    using namespace std::chrono;
    const hh_mm_ss clock{time - floor<days>(time)};
    std::array<char, 16> text{};
    std::snprintf(
        text.data(), text.size(), "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text.data();
}

}  // namespace morvik::send
