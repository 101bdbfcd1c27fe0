// When the DAY line goes out: the stamp names the local moment at which its
// CR should reach the TNC, so the line starts its transmission time before.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace morvik::send {

using Instant = std::chrono::system_clock::time_point;
using LocalSeconds = std::chrono::local_seconds;

// The local date and time a valid stamp names. Its two-digit year is taken in
// the century that puts it nearest to referenceYear; a seconds field of 60
// and an hour of 24 carry into the minute and the day.
LocalSeconds stampLocalTime(std::string_view stamp, int referenceYear);

// A stamp further than this from the clock is refused (or, when late, sent
// only with --force).
inline constexpr std::chrono::seconds kStampTolerance{10};

struct SendPlan {
    enum class Kind {
        OnTime,  // wait until sendAt
        Late,    // send at once
        Stale,   // refused: more than the tolerance in the past
        Ahead,   // refused: more than the tolerance in the future
    };
    Kind kind = Kind::OnTime;
    Instant sendAt;                  // the target less the transmission time
    std::chrono::nanoseconds apart;  // now less the target: above 0 when late
};

SendPlan planSend(Instant target, std::chrono::microseconds transmission, Instant now, bool force);

// "22.9 ms" under a second, "4.213 s" from there.
std::string durationText(std::chrono::nanoseconds duration);
// "before 14:05:38" or "after 14:05:38", with durationText.
std::string offsetText(std::chrono::nanoseconds offset, LocalSeconds target);
// "11 seconds", "1 minute", "3 minutes", "2 hours", "5 days": whole units,
// rounded down.
std::string ageText(std::chrono::nanoseconds age);
// "14:05:38".
std::string timeOfDayText(LocalSeconds time);

}  // namespace morvik::send
