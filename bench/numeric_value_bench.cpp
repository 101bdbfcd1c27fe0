// numericValue over the kinds of text the setup reads as a COM port answer: a
// plain digit, blanks and a fraction, a hexadecimal number, an exponent and
// more digits than are significant; comPortDigit over good and bad answers.
#include <benchmark/benchmark.h>

#include <string_view>

#include "setup/numeric_value.h"

namespace {

void numericValueOf(benchmark::State& state, std::string_view text) {
    for ([[maybe_unused]] auto _ : state) {
        std::string_view input = text;
        benchmark::DoNotOptimize(input);
        benchmark::DoNotOptimize(morvik::numericValue(input));
    }
}
BENCHMARK_CAPTURE(numericValueOf, digit, std::string_view("2"));
BENCHMARK_CAPTURE(numericValueOf, blanks_and_fraction, std::string_view(" 4.999999"));
BENCHMARK_CAPTURE(numericValueOf, hexadecimal, std::string_view("&HFFFF"));
BENCHMARK_CAPTURE(numericValueOf, exponent, std::string_view("1.5E+10"));
BENCHMARK_CAPTURE(numericValueOf, forty_digits,
                  std::string_view("1234567890123456789012345678901234567890"));

void comPortDigitOf(benchmark::State& state, std::string_view answer) {
    for ([[maybe_unused]] auto _ : state) {
        std::string_view input = answer;
        benchmark::DoNotOptimize(input);
        benchmark::DoNotOptimize(morvik::comPortDigit(input));
    }
}
BENCHMARK_CAPTURE(comPortDigitOf, digit, std::string_view("2"));
BENCHMARK_CAPTURE(comPortDigitOf, rounds_to_five, std::string_view(" 4.999999"));
BENCHMARK_CAPTURE(comPortDigitOf, not_a_number, std::string_view("COM2"));
// A failing reading is caught inside: the cost of the thrown Failure.
BENCHMARK_CAPTURE(comPortDigitOf, overflow, std::string_view("1E400"));

}  // namespace
