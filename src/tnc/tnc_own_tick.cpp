#include "tnc/tnc_own_tick.h"

#include <array>
#include <cstdio>

namespace morvik::send {

namespace {

using namespace std::chrono;

// Beyond the measurement's bound, the line reaches the TNC this long after
// its tick.
constexpr milliseconds kTickMargin{20};
// An error left this small is a right clock, whatever the phase.
constexpr milliseconds kRightClock{50};

// The distance of a time from the nearest whole second.
nanoseconds fromWholeSecond(nanoseconds time) {
    const nanoseconds rest = time - floor<seconds>(time);
    return std::min(rest, seconds(1) - rest);
}

}  // namespace

nanoseconds tickPhase(const ClockOffset& offset) {
    const nanoseconds late = -offset.offset;
    return late - floor<seconds>(late);
}

bool keepsOwnTick(const ClockOffset& before, const ClockOffset& after) {
    return abs(after.offset) > std::max<nanoseconds>(kRightClock, after.bound) &&
           fromWholeSecond(after.offset - before.offset) <= before.bound + after.bound;
}

std::string ownTickText(const ClockOffset& after) {
    const nanoseconds phase = tickPhase(after);
    const bool behind = after.offset < nanoseconds(0);
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(),
                  "the TNC keeps its own tick at .%02d s: it reads %.2f s %s",
                  static_cast<int>((round<milliseconds>(phase).count() + 5) / 10 % 100),
                  duration<double>(abs(after.offset)).count(), behind ? "behind" : "ahead");
    return text.data();
}

nanoseconds ownTickShift(const ClockOffset& before) {
    const nanoseconds phase = tickPhase(before);
    const nanoseconds shift = phase + before.bound + kTickMargin;
    return phase < milliseconds(500) ? shift : shift - seconds(1);
}

}  // namespace morvik::send
