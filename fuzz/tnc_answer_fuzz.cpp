// The reader of the TNC's answers over arbitrary bytes from the line.
// Besides the sanitizers' checks, every input must keep these properties:
// - the shown line holds printable ASCII only, and no more than the cut
//   answer and its note of the length;
// - the kind agrees with what was found: Silent only for no bytes, Error
//   exactly when an error line came (itself printable), Clock when a clock
//   came and no error, Prompt and Echo only with the prompt and the echo;
// - a clock read as set names a real date, and written back in the
//   mm/dd/yyyy form it reads as the same time;
// - listening to the bytes in chunks ends, and holds no more than its bound
//   of bytes and one chunk beyond.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "property_check.h"
#include "support/scripted_tnc_line.h"
#include "text/printable_text.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_clock_reading.h"
#include "tnc/tnc_listening.h"

namespace morvik {
namespace {

std::string monthDayYear(std::chrono::local_seconds time) {
    using namespace std::chrono;
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%02u/%02u/%04d %02d:%02d:%02d",
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text.data();
}

void checkClock(const send::TncClockReading& clock) {
    using namespace std::chrono;
    if (!clock.set) {
        return;
    }
    const year_month_day date{floor<days>(clock.time)};
    check(date.ok(), "a clock read as set names a real date");
    const auto again = send::readTncClock(monthDayYear(clock.time), 2026);
    check(again && again->set && again->time == clock.time,
          "a clock written back as mm/dd/yyyy reads as the same time");
}

void checkAnswer(std::string_view bytes, std::string_view sent, int referenceYear) {
    using Kind = send::TncAnswer::Kind;
    const send::TncAnswer answer = send::readTncAnswer(bytes, sent, referenceYear);
    check(printableAscii(answer.shown), "the shown line is printable");
    check(answer.shown.size() <= 4 * 120 + 32, "the shown line is cut");
    check((answer.kind == Kind::Silent) == bytes.empty(), "Silent only for no bytes");
    check((answer.kind == Kind::Error) == !answer.error.empty(),
          "Error exactly with an error line");
    check(printableAscii(answer.error), "the error line is printable");
    check(answer.kind != Kind::Clock || answer.clock.has_value(), "Clock with a clock");
    check(answer.kind == Kind::Error || (answer.kind == Kind::Clock) == answer.clock.has_value(),
          "a clock and no error is Clock");
    check(answer.kind != Kind::Prompt || answer.prompt, "Prompt with the prompt");
    check(answer.kind != Kind::Echo || (answer.echo && !answer.prompt), "Echo with the echo alone");
    if (answer.clock) {
        checkClock(*answer.clock);
    }
    for (const std::string& line : answer.lines) {
        if (const auto clock = send::readTncClock(line, referenceYear)) {
            checkClock(*clock);
        }
    }
}

void checkListening(std::string_view bytes, std::size_t chunkSize) {
    using namespace std::chrono_literals;
    std::vector<test::TncChunk> chunks;
    std::chrono::milliseconds at{0};
    for (std::size_t i = 0; i < bytes.size(); i += chunkSize) {
        at += std::chrono::milliseconds(static_cast<unsigned char>(bytes[i]) % 64);
        chunks.push_back({at, std::string(bytes.substr(i, chunkSize))});
    }
    test::ScriptedTncLine line(test::always(chunks));
    line.send("\r");
    const send::Heard heard = send::listenToTnc(line, "\r", LineSettings{});
    check(heard.bytes.size() <= send::kHeardBytes + chunkSize, "listening holds its bound");
    check(line.elapsed() <= send::listenBound(send::kListenTime, LineSettings{}),
          "listening ends in its time");
}

}  // namespace
}  // namespace morvik

// The settings of a run come from the input's last five bytes, the answer is
// the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int referenceYear = provider.ConsumeIntegralInRange(1900, 2199);
    const bool clockQuery = provider.ConsumeBool();
    const std::size_t chunkSize = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    morvik::checkAnswer(bytes, clockQuery ? "DAY\r" : "\b\b\b\b\bDAY 261225031005\r",
                        referenceYear);
    morvik::check(morvik::printableAscii(morvik::printableText(bytes)),
                  "printableText is printable");
    morvik::checkListening(bytes, chunkSize);
    return 0;
}
