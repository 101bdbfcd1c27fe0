#include "tnc/tnc_clock_measurement.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "tnc/tnc_answer.h"
#include "tnc/tnc_listening.h"

namespace morvik::send {

namespace {

using namespace std::chrono;
using PcTime = local_time<nanoseconds>;

// "0.42 s", "2.5 s" for whole tenths.
std::string secondsText(nanoseconds time, int decimals) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*f s", decimals, duration<double>(time).count());
    return text.data();
}

// Why an answer to the request gives no clock; empty when it does.
std::string noClockReason(const TncAnswer& answer, const LineSettings& settings) {
    switch (answer.kind) {
        case TncAnswer::Kind::Silent:
            return "no answer to DAY within " + boundText(listenBound(kListenTime, settings));
        case TncAnswer::Kind::Error:
            return "the TNC refused DAY: " + answer.error +
                   ": its firmware may not read its clock "
                   "back";
        case TncAnswer::Kind::Clock:
            return answer.clock->set ? "" : "the TNC's clock is not set (" + answer.shown + ")";
        default:
            return "the TNC's answer to DAY is no clock: " + answer.shown;
    }
}

// The answer to one request: as listenToTnc hears it, except that an
// answer that reads as a clock (or an error) and ends in the prompt is over
// at once, without the wait for traffic after the prompt, so that the next
// request goes as soon as it can. Traffic that comes later comes before the
// next echo, which the answer's reading passes over.
struct ClockAnswer {
    TncAnswer answer;
    bool stopped = false;
    std::optional<SendFailure> failure;
};

ClockAnswer listenForClock(TncLine& line, const LineSettings& settings,
                           TncLine::Clock::time_point latest, int referenceYear) {
    ClockAnswer got;
    std::string bytes;
    TncLine::Clock::time_point lastByteAt{};
    // Never beyond the end of the measurement.
    const TncLine::Clock::time_point end =
        std::min(line.now() + listenBound(kListenTime, settings), latest);
    const nanoseconds quiet = kQuietTime + transmissionTime(settings, 2);
    while (true) {
        TncLine::Clock::time_point deadline = end;
        if (!onlyEchoSoFar(bytes, kClockQuery)) {
            deadline = std::min(deadline, lastByteAt + quiet);
        }
        if (line.now() >= deadline || bytes.size() >= kHeardBytes) {
            break;
        }
        TncRead read = line.read(deadline);
        if (read.stopped || read.failure) {
            got.stopped = read.stopped;
            got.failure = std::move(read.failure);
            return got;
        }
        if (read.bytes.empty()) {
            continue;
        }
        bytes += read.bytes;
        lastByteAt = line.now();
        got.answer = readTncAnswer(bytes, kClockQuery, referenceYear);
        if (got.answer.prompt && endsInPrompt(bytes) &&
            (got.answer.kind == TncAnswer::Kind::Clock ||
             got.answer.kind == TncAnswer::Kind::Error)) {
            return got;
        }
    }
    got.answer = readTncAnswer(bytes, kClockQuery, referenceYear);
    return got;
}

}  // namespace

ClockMeasurement measureTncClock(TncLine& line, const PcClock& pcClock,
                                 const MeasurementLimits& limits) {
    ClockMeasurement measurement;
    const TncLine::Clock::time_point start = line.now();
    const TncLine::Clock::time_point end = start + limits.longest;
    const auto done = [&](std::string reason) {
        measurement.reason = std::move(reason);
        measurement.took = line.now() - start;
        return measurement;
    };
    // The previous request: when it reached the TNC, and what it read.
    std::optional<std::pair<PcTime, local_seconds>> previous;
    const nanoseconds requestTime = transmissionTime(limits.settings, kClockQuery.size());
    TncLine::Clock::time_point lastSent = start;
    while (measurement.requests < limits.mostRequests) {
        if (previous) {
            // What comes meanwhile answers no request.
            const TncLine::Clock::time_point next = std::min(lastSent + kRequestSpacing, end);
            while (line.now() < next) {
                const TncRead idle = line.read(next);
                if (idle.stopped) {
                    measurement.stopped = true;
                    return done("stopped");
                }
                if (idle.failure) {
                    return done("the device failed: " + idle.failure->text());
                }
            }
        }
        if (line.now() >= end) {
            break;
        }
        lastSent = line.now();
        const PcTime reached = pcClock() + requestTime;
        ++measurement.requests;
        const TncSent sent = line.send(kClockQuery);
        if (sent.stopped) {
            measurement.stopped = true;
            return done("stopped");
        }
        if (sent.failure) {
            return done("DAY could not be sent: " + sent.failure->text());
        }
        // The end of the measurement comes before the listening's own.
        const bool cut = end - line.now() < listenBound(kListenTime, limits.settings);
        const int referenceYear = static_cast<int>(year_month_day{floor<days>(reached)}.year());
        const ClockAnswer heard = listenForClock(line, limits.settings, end, referenceYear);
        if (heard.stopped) {
            measurement.stopped = true;
            return done("stopped");
        }
        if (heard.failure) {
            return done("the device failed: " + heard.failure->text());
        }
        const TncAnswer& answer = heard.answer;
        if (const std::string reason = noClockReason(answer, limits.settings); !reason.empty()) {
            // An answer cut off by the end of the measurement is no fault of
            // the TNC's.
            if (cut && line.now() >= end) {
                break;
            }
            return done(reason);
        }
        const local_seconds reading = answer.clock->time;
        measurement.lastReading = reading;
        if (previous) {
            const auto& [previousReached, previousReading] = *previous;
            const nanoseconds apart = reached - previousReached;
            if (apart >= kSlowestRequests) {
                return done("its answers take " + secondsText(apart, 2) +
                            ", too long to place the tick of its seconds");
            }
            if (reading == previousReading + seconds(1)) {
                // The TNC read `reading` first at some instant between the
                // two requests.
                const PcTime middle = previousReached + apart / 2;
                measurement.found = ClockOffset{reading - middle, apart / 2};
                measurement.took = line.now() - start;
                return measurement;
            }
            // The same second again; any other change (the clock was set
            // meanwhile) starts afresh from this reading.
        }
        previous = {reached, reading};
    }
    return done("its seconds did not change within " +
                secondsText(std::min<nanoseconds>(line.now() - start, limits.longest), 1) +
                " and " + std::to_string(measurement.requests) + " requests");
}

std::string offsetText(const ClockOffset& offset) {
    const bool behind = offset.offset < nanoseconds(0);
    return secondsText(behind ? -offset.offset : offset.offset, 2) +
           (behind ? " behind" : " ahead") + " (+/-" + secondsText(offset.bound, 2) + ")";
}

}  // namespace morvik::send
