#include "setup/numeric_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"

// How a number is read:
//
// - Blanks (space, tab, line feed) before the number are skipped.
// - "&H", "&O" or "&" followed by anything else start a whole number in base
//   16 or 8; from the "&" on nothing is skipped. A sign may follow the
//   prefix. The digits are gathered in 32 bits: digits beyond what 32 bits
//   hold push the oldest bits out, so only the value of the last 32 bits'
//   worth of digits is kept ("&H123456789" is &H23456789). A sign negates the
//   gathered 32 bits in two's complement. A result whose upper 16 bits are
//   zero is a signed 16-bit number ("&HFFFF" is -1), any other a signed
//   32-bit number ("&H-FFFF" is -65535).
// - Any other number is decimal, and blanks (space, tab, line feed, carriage
//   return) are ignored anywhere in it, also between the number and its type
//   character ("2 %" is 2 with the type character "%").
// - The value of a decimal number is the correctly rounded double of its
//   first 18 significant digits, scaled by the digits that follow before the
//   decimal point and by the exponent. It fails with "Overflow" only when
//   that value rounds beyond the largest double.

namespace morvik {
namespace {

constexpr const char* kLocation = "COM port answer";
constexpr std::string_view kLeadingBlanks = " \t\n";
constexpr std::string_view kInnerBlanks = " \t\n\r";
constexpr int kSignificantDigits = 18;
// Far beyond every exponent that a double can show, yet small enough that
// no sum of exponents overflows.
constexpr std::int64_t kExponentLimit = 100000;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a digit in bases up to 16, or -1.
int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char u = upper(c);
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    [[nodiscard]] bool atEnd() const { return position_ >= text_.size(); }
    // The next character, or NUL at the end; check atEnd() where NUL matters.
    [[nodiscard]] char peek() const { return atEnd() ? '\0' : text_[position_]; }
    void advance() { ++position_; }
    void skip(std::string_view blanks) {
        while (!atEnd() && blanks.find(text_[position_]) != std::string_view::npos) {
            ++position_;
        }
    }
    // Takes the next character when it is `c` (letters in either case).
    bool take(char c) {
        if (!atEnd() && upper(text_[position_]) == c) {
            ++position_;
            return true;
        }
        return false;
    }
    // An optional sign; true when it is "-".
    bool takeMinusSign() {
        if (take('-')) {
            return true;
        }
        take('+');
        return false;
    }
    int takeDigit(int base) {
        if (atEnd()) {
            return -1;
        }
        const int digit = digitValue(text_[position_]);
        if (digit < 0 || digit >= base) {
            return -1;
        }
        ++position_;
        return digit;
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// What the type character after the number asks of it. `plainWhole` tells
// that the number was written without a decimal point or exponent.
void checkTypeCharacter(Cursor& in, double value, bool plainWhole) {
    if (in.atEnd()) {
        return;
    }
    switch (in.peek()) {
        case '%':
            if (!plainWhole || value < -32768.0 || value > 32767.0) {
                fail("Type mismatch", kLocation);
            }
            break;
        case '&':
            if (!plainWhole || value < -2147483648.0 || value > 2147483647.0) {
                fail("Type mismatch", kLocation);
            }
            break;
        default:  // "!" and "#" ask nothing, and anything else ends the text.
            break;
    }
}

// A whole number after "&": hexadecimal after "&H", octal otherwise.
std::optional<double> readBasedNumber(Cursor& in) {
    in.advance();  // the "&"
    int base = 8;
    if (in.take('H')) {
        base = 16;
    } else {
        in.take('O');
    }
    const bool negative = in.takeMinusSign();
    std::uint32_t bits = 0;
    bool anyDigit = false;
    for (int digit = in.takeDigit(base); digit >= 0; digit = in.takeDigit(base)) {
        bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        anyDigit = true;
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (negative) {
        bits = 0U - bits;
    }
    const double value = (bits >> 16U) == 0 ? static_cast<double>(static_cast<std::int16_t>(bits))
                                            : static_cast<double>(static_cast<std::int32_t>(bits));
    checkTypeCharacter(in, value, true);
    return value;
}

// The digits of a decimal number as an integer and a power of ten.
struct DecimalDigits {
    std::uint64_t significand = 0;
    int used = 0;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    bool point = false;
};

void readMantissa(Cursor& in, DecimalDigits& digits) {
    for (;;) {
        in.skip(kInnerBlanks);
        if (const int digit = in.takeDigit(10); digit >= 0) {
            digits.anyDigit = true;
            if (digits.used == 0 && digit == 0) {
                // A leading zero is no significant digit, but after the point
                // it still moves the others.
                digits.exponent -= digits.point ? 1 : 0;
            } else if (digits.used < kSignificantDigits) {
                digits.significand = digits.significand * 10U + static_cast<std::uint64_t>(digit);
                ++digits.used;
                digits.exponent -= digits.point ? 1 : 0;
            } else if (!digits.point) {
                ++digits.exponent;
            }
        } else if (!digits.point && in.take('.')) {
            digits.point = true;
        } else {
            return;
        }
    }
}

// The exponent after "E" or "D"; the letter alone means 0.
std::int64_t readExponent(Cursor& in) {
    in.skip(kInnerBlanks);
    const bool negative = in.takeMinusSign();
    std::int64_t exponent = 0;
    for (;;) {
        in.skip(kInnerBlanks);
        const int digit = in.takeDigit(10);
        if (digit < 0) {
            break;
        }
        exponent = std::min(exponent * 10 + digit, kExponentLimit);
    }
    return negative ? -exponent : exponent;
}

double valueOf(const DecimalDigits& digits, std::int64_t exponent) {
    const std::int64_t scale =
        std::clamp(digits.exponent + exponent, -kExponentLimit, kExponentLimit);
    // Integer digits and a power of ten: strtod rounds this correctly, and no
    // decimal point means no dependence on the locale.
    const std::string normalised = std::to_string(digits.significand) + "e" + std::to_string(scale);
    const double value = std::strtod(normalised.c_str(), nullptr);
    if (std::isinf(value)) {
        fail("Overflow", kLocation);
    }
    return value;
}

std::optional<double> readDecimalNumber(Cursor& in) {
    in.skip(kInnerBlanks);
    const bool negative = in.takeMinusSign();
    DecimalDigits digits;
    readMantissa(in, digits);
    if (!digits.anyDigit) {
        return std::nullopt;
    }
    std::int64_t exponent = 0;
    bool exponentWritten = false;
    if (in.take('E') || in.take('D')) {
        exponentWritten = true;
        exponent = readExponent(in);
    }
    const double magnitude = valueOf(digits, exponent);
    const double value = negative && magnitude != 0.0 ? -magnitude : magnitude;
    checkTypeCharacter(in, value, !digits.point && !exponentWritten);
    return value;
}

}  // namespace

std::optional<double> numericValue(std::string_view text) {
    Cursor in(text);
    in.skip(kLeadingBlanks);
    if (!in.atEnd() && in.peek() == '&') {
        return readBasedNumber(in);
    }
    return readDecimalNumber(in);
}

std::optional<char> comPortDigit(std::string_view answer) {
    std::optional<double> value;
    try {
        value = numericValue(answer);
    } catch (const Failure&) {
        return std::nullopt;
    }
    // Outside this range no value can become 1 to 4 in single precision, and
    // inside it the conversion to float is always defined.
    if (!value || !(*value > 0.5 && *value < 4.5)) {
        return std::nullopt;
    }
    const auto single = static_cast<float>(*value);
    if (single != std::floor(single)) {
        return std::nullopt;
    }
    return static_cast<char>('0' + static_cast<int>(single));
}

}  // namespace morvik
