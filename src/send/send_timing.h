// When the DAY line goes out and with which stamp: the stamp names the
// moment at which its CR should reach the TNC, so the line starts its
// transmission time before. A moment that can no longer be met is replaced
// by the next whole second that can, never by a stamp that would leave the
// TNC behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"

namespace morvik::send {

using LocalSeconds = std::chrono::local_seconds;

// morvik's stamp names the moment one second after it ran.
inline constexpr std::chrono::seconds kStampLead{1};
// A stamp further ahead of the clock than the lead and this is refused.
inline constexpr std::chrono::seconds kStampTolerance{10};
// A file whose moment passed longer ago than this is refused.
inline constexpr std::chrono::minutes kOldestMoment{1};
// Handed over later than this after the planned instant, the line would
// reach the TNC late: the moment is missed.
inline constexpr std::chrono::milliseconds kOnTimeTolerance{2};
// A fresh moment leaves at least this much time to get ready for it.
inline constexpr std::chrono::milliseconds kFreshMargin{20};
// morvik writes MORVIK.BAT right after taking its stamp: the file's
// modification time lies this close to the stamp's moment less the lead.
inline constexpr std::chrono::seconds kFileTimeMatch{3};

// Whether the file's modification time says it was written for the stamp
// naming `stampAt`: stampAt lies within kFileTimeMatch of `modified` plus
// the lead.
bool fileTimeMatches(Instant stampAt, Instant modified);

// A moment to send for: the instant the CR should reach the TNC, and what
// the stamp reads then in the file's zone.
struct Moment {
    Instant at;
    LocalSeconds local;

    bool operator==(const Moment&) const = default;
};

struct SendPlan {
    enum class Kind {
        FileMoment,  // the file's own line at its moment
        Fresh,       // the file's moment cannot be met: the next one that can
        Passed,      // refused: the file's moment passed more than kOldestMoment ago
        Ahead,       // refused: the stamp lies beyond the lead and the tolerance
        Missed,      // refused: only the file's moment would do, and it cannot be met
    };
    Kind kind = Kind::FileMoment;
    Moment moment;                   // FileMoment and Fresh: what to send for
    Instant sendAt;                  // the moment less the transmission time
    std::chrono::nanoseconds apart;  // now less the file's moment: above 0 when it passed
};

// What to send and when, at `now`. offset is the file's zone's, for a fresh
// stamp; exact allows the file's own moment only.
SendPlan planSend(const Moment& fileMoment, std::chrono::seconds offset,
                  std::chrono::microseconds transmission, Instant now, bool exact);

// "22.9 ms" under a second, "4.213 s" under a minute, ageText from there.
std::string durationText(std::chrono::nanoseconds duration);
// "before 14:05:38" or "after 14:05:38", with durationText.
std::string offsetText(std::chrono::nanoseconds offset, LocalSeconds target);
// "11 seconds", "1 minute", "3 minutes", "2 hours", "5 days": whole units,
// rounded down.
std::string ageText(std::chrono::nanoseconds age);
// An age beyond a limit: ageText, or "more than <limit>" where ageText
// would round it down to the limit or below.
std::string beyondText(std::chrono::nanoseconds age, std::chrono::nanoseconds limit);
// "14:05:38".
std::string timeOfDayText(LocalSeconds time);
// "UTC+03:00", "UTC-09:30", "UTC+00:00".
std::string zoneText(std::chrono::seconds offset);

}  // namespace morvik::send
