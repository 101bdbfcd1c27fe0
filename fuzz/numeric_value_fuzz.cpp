// numericValue and comPortDigit over arbitrary text. Besides the sanitizers'
// checks, every input must keep these properties:
// - a reading gives a finite number, no number, or the failure "Overflow" or
//   "Type mismatch" at "COM port answer";
// - a blank in front changes nothing;
// - a plain decimal text of at most 18 significant digits reads as strtod's
//   correctly rounded value of the same text;
// - comPortDigit never throws and gives '1' to '4' exactly when the number,
//   taken to single precision, is that whole number.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "setup/numeric_value.h"

namespace morvik {
namespace {

struct Reading {
    std::optional<double> value;
    std::string failure;

    bool operator==(const Reading& other) const {
        if (failure != other.failure || value.has_value() != other.value.has_value()) {
            return false;
        }
        return !value ||
               (*value == *other.value && std::signbit(*value) == std::signbit(*other.value));
    }
};

[[noreturn]] void broken(const char* property, std::string_view text) {
    std::fprintf(stderr, "property broken: %s\ntext (%zu bytes): \"", property, text.size());
    for (const char c : text) {
        if (c >= ' ' && c <= '~') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        }
    }
    std::fprintf(stderr, "\"\n");
    std::abort();
}

Reading readingOf(std::string_view text) {
    try {
        return {numericValue(text), {}};
    } catch (const Failure& failure) {
        if (failure.location != "COM port answer" ||
            (failure.message != "Overflow" && failure.message != "Type mismatch")) {
            broken("only Overflow and Type mismatch, at the COM port answer", text);
        }
        return {std::nullopt, failure.message};
    }
}

// Digits, at most one point and an exponent with digits: a text that strtod
// and numericValue read alike, when it holds at most 18 significant digits.
bool isPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    int significant = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (significant > 0 || c != '0') {
                ++significant;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit || significant > 18) {
        return false;
    }
    if (i == text.size()) {
        return true;
    }
    if (text[i] != 'e' && text[i] != 'E') {
        return false;
    }
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t exponentDigits = text.size() - i;
    if (exponentDigits == 0 || exponentDigits > 4) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

void checkAgainstStrtod(std::string_view text, const Reading& reading) {
    if (!isPlainDecimal(text)) {
        return;
    }
    const std::string copy(text);
    const double expected = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(expected)) {
        if (reading.failure != "Overflow") {
            broken("beyond the largest double fails with Overflow", text);
        }
    } else if (!(reading == Reading{expected, {}})) {
        broken("a plain decimal reads as the correctly rounded value", text);
    }
}

void checkComPort(std::string_view text, const Reading& reading) {
    std::optional<char> digit;
    try {
        digit = comPortDigit(text);
    } catch (...) {
        broken("comPortDigit never throws", text);
    }
    std::optional<char> expected;
    if (reading.value && std::fabs(*reading.value) <= static_cast<double>(FLT_MAX)) {
        const auto single = static_cast<float>(*reading.value);
        for (const char c : {'1', '2', '3', '4'}) {
            if (single == static_cast<float>(c - '0')) {
                expected = c;
            }
        }
    }
    if (digit != expected) {
        broken("comPortDigit gives the whole number 1 to 4 in single precision", text);
    }
}

}  // namespace
}  // namespace morvik

// The name is libFuzzer's.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    using namespace morvik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Reading reading = readingOf(text);
    if (reading.value && !std::isfinite(*reading.value)) {
        broken("a number is finite", text);
    }
    if (!(readingOf(" " + std::string(text)) == reading)) {
        broken("a blank in front reads the same", text);
    }
    checkAgainstStrtod(text, reading);
    checkComPort(text, reading);
    return 0;
}
