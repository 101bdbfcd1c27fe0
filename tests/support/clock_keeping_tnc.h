// A TNC with a clock of its own for the scripted line: it reads its clock
// when a request's CR reaches it (the request's line time after the send),
// in whole seconds, and answers after a delay with its echo, the clock and
// the prompt, each character in its line time.
//
//   ClockKeepingTnc tnc{.offset = -4210ms};
//   ScriptedTncLine line(tnc.answer(), 9600);
//   tnc.attach(line);
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_tnc_line.h"

namespace morvik::test {

struct ClockKeepingTnc {
    using PcTime = std::chrono::local_time<std::chrono::nanoseconds>;

    // The PC's time when the line's clock starts.
    PcTime pcStart = std::chrono::local_days(std::chrono::year(2026) / 12 / 25) +
                     std::chrono::hours(3) + std::chrono::minutes(10) + std::chrono::seconds(5) +
                     std::chrono::milliseconds(310);
    std::chrono::nanoseconds offset{};  // the TNC's clock less the PC's at the start
    double ppm = 0;                     // its rate's error: above zero when it runs fast
    std::chrono::milliseconds replyDelay{2};
    bool set = true;                  // false: "?clock not set"
    std::string answerLine{};         // when not empty, the answer instead of the clock
    ScriptedTncLine* line = nullptr;  // whose clock runs the TNC's

    void attach(ScriptedTncLine& scripted) { line = &scripted; }

    // The PC's time on the line's clock.
    PcTime pcNow() const { return pcStart + (line->now() - send::TncLine::Clock::time_point{}); }

    // What the TNC's clock reads (with its fraction) at the line's time t.
    PcTime tncAt(send::TncLine::Clock::time_point t) const {
        const auto since = t - send::TncLine::Clock::time_point{};
        const auto gained = std::chrono::nanoseconds(
            static_cast<long long>(std::llround(static_cast<double>(since.count()) * ppm * 1e-6)));
        return pcStart + offset + since + gained;
    }

    static std::chrono::nanoseconds characterTime(int speed) {
        return std::chrono::nanoseconds(10'000'000'000LL / speed);
    }

    ScriptedTncLine::Answer answer() {
        return [this](std::string_view sent, int speed) {
            using namespace std::chrono;
            const nanoseconds character = characterTime(speed);
            const auto reached = line->now() + character * static_cast<long long>(sent.size());
            std::string text = answerLine.empty() ? clockText(reached) : answerLine;
            const std::string bytes = "DAY\r\n" + text + "\r\ncmd:";
            const nanoseconds after = (reached - line->now()) + replyDelay +
                                      character * static_cast<long long>(bytes.size());
            return std::vector<TncChunk>{{ceil<milliseconds>(after), bytes}};
        };
    }

  private:
    std::string clockText(send::TncLine::Clock::time_point reached) const {
        using namespace std::chrono;
        if (!set) {
            return "?clock not set";
        }
        const local_seconds time = floor<seconds>(tncAt(reached));
        const local_days day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss<seconds> clock{time - day};
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "%02u/%02u/%04d %02d:%02d:%02d",
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()));
        return text.data();
    }
};

}  // namespace morvik::test
