/*
 * Gathers what the TNC sends after a line has gone out, and puts the outcome into words. The
 * caller sends the line first; listening then ends at a deadline that draws nearer once an answer
 * has begun and again once a prompt is seen. The waits include the time characters need at the
 * line's speed, so a slow line is not cut off early. The arrival times kept on the way let a
 * single byte be dated afterwards.
 */
#include "tnc/tnc_listening.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace morvik::send {

namespace {

std::chrono::nanoseconds charactersTime(const LineSettings& settings, std::size_t characters) {
    return transmissionTime(settings, characters);
}

}  // namespace

std::chrono::milliseconds listenBound(std::chrono::milliseconds least,
                                      const LineSettings& settings) {
    // The longer of the two wins: on a fast line usually `least`, on a slow one the time for the
    // answer's characters. Rounding up keeps the bound from falling short of it.
    return std::max(least, kTncThought + std::chrono::ceil<std::chrono::milliseconds>(
                                             charactersTime(settings, kAnswerCharacters)));
}

Heard listenToTnc(TncLine& line, std::string_view sentLine, const LineSettings& settings,
                  std::chrono::milliseconds least) {
    Heard heard;
    const TncLine::Clock::time_point end = line.now() + listenBound(least, settings);
    const std::chrono::nanoseconds quiet = kQuietTime + charactersTime(settings, 2);
    const std::chrono::nanoseconds settle = kPromptSettle + charactersTime(settings, 3);
    bool answering = false;  // a byte that is not the echo came
    bool prompted = false;   // what came ends in a prompt
    while (true) {
        TncLine::Clock::time_point deadline = end;
        // The prompt goes first, as `answering` stays true once set. lastByteAt is valid in both
        // cases, since the flags change only after bytes have come. `end` still caps the wait,
        // however long the TNC keeps talking.
        if (prompted) {
            deadline = std::min(deadline, heard.lastByteAt + settle);
        } else if (answering) {
            deadline = std::min(deadline, heard.lastByteAt + quiet);
        }
        if (line.now() >= deadline) {
            return heard;
        }
        TncRead read = line.read(deadline);
        // What was heard before the stop or failure stays in the result.
        if (read.stopped || read.failure) {
            heard.stopped = read.stopped;
            heard.failure = std::move(read.failure);
            return heard;
        }
        if (!read.bytes.empty()) {
            heard.bytes += read.bytes;
            heard.lastByteAt = line.now();
            // Each entry pairs the total length so far with its time, which is what arrivalOf
            // searches.
            heard.arrivals.emplace_back(heard.bytes.size(), heard.lastByteAt);
            answering = answering || !onlyEchoSoFar(heard.bytes, sentLine);
            // Worked out anew after each read, so traffic after a prompt can bring back the longer
            // quiet wait.
            prompted = endsInPrompt(heard.bytes);
            if (heard.bytes.size() >= kHeardBytes) {
                return heard;
            }
        }
    }
}

TncLine::Clock::time_point arrivalOf(const Heard& heard, std::size_t offset,
                                     const LineSettings& settings) {
    for (const auto& [through, at] : heard.arrivals) {
        if (offset < through) {
            // The read's time is taken as that of its last byte. If a read ended at 10 bytes, the
            // byte at offset 7 has two after it and came two character times earlier.
            return at - charactersTime(settings, through - offset - 1);
        }
    }
    // An offset beyond what was heard gets the time of the last byte.
    return heard.lastByteAt;
}

std::string boundText(std::chrono::milliseconds bound) {
    // 3000 ms gives "3 s", and 2500 ms goes on to give "2.5 s".
    if (bound % std::chrono::seconds(1) == std::chrono::milliseconds(0)) {
        return std::to_string(bound.count() / 1000) + " s";
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f s", std::chrono::duration<double>(bound).count());
    return text.data();
}

// The bound matters only for silence, and should be the one the listening used, or the text names
// the wrong wait.
std::string answerLine(const TncAnswer& answer, std::chrono::milliseconds bound) {
    switch (answer.kind) {
        case TncAnswer::Kind::Silent:
            return "no answer from the TNC within " + boundText(bound) +
                   ": it may be off, at another speed, have its echo off, or be in KISS or host "
                   "mode";
        case TncAnswer::Kind::LineEnd:
            return "no answer, only a line end: the TNC may have its echo off; --verify reads "
                   "its clock back";
        case TncAnswer::Kind::Error:
            return "the TNC refused the command: " + answer.error;
        default:
            return "the TNC answered: " + answer.shown;
    }
}

}  // namespace morvik::send
