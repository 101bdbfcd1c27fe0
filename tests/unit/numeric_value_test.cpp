/*
 * Runs tables of texts through numericValue and comPortDigit. The first has three results: a
 * number, no number (an empty optional) or a Failure with a message. The second gives a digit from
 * 1 to 4 or nothing, and must not throw even for texts on which the first fails, such as 1E309.
 * The first keeps double precision, while the second judges the value rounded to single precision.
 */
#include "setup/numeric_value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace morvik {
namespace {

using namespace std::string_view_literals;

// What reading a text gives: a number, no number, or a failure.
struct NumericCase {
    // A view of a string literal, so the text outlives the table. Texts with a NUL inside need the
    // sv suffix, which takes the length from the literal instead of stopping at the NUL.
    std::string_view text;
    std::optional<double> value;
    std::string failure;  // empty unless the reading fails
};

NumericCase reads(std::string_view text, double value) {
    return {text, value, {}};
}
NumericCase noNumber(std::string_view text) {
    return {text, std::nullopt, {}};
}
NumericCase fails(std::string_view text, std::string message) {
    return {text, std::nullopt, std::move(message)};
}

// Makes a text readable in the trace: bytes outside the printable range appear as their number, so
// a tab followed by 2 comes out as "<9>2", quotes included.
std::string show(std::string_view text) {
    std::string shown = "\"";
    for (const char c : text) {
        if (c >= ' ' && c <= '~') {
            shown += c;
        } else {
            shown += '<';
            shown += std::to_string(static_cast<unsigned char>(c));
            shown += '>';
        }
    }
    return shown + "\"";
}

TEST(NumericValueTest, ReadsEveryCase) {
    // After & a value that fits in 16 bits is taken as signed 16-bit, a wider one as signed
    // 32-bit: &HFFFF gives 65535 - 65536 = -1, while &H10000 stays 65536. With a minus after the
    // prefix there is no such folding at 16 bits, so &H-FFFF gives -65535. Blanks inside a decimal
    // number are skipped, hence 1 2 gives 12. A % or & that ends a decimal number checks its form
    // as well as its range: 2.% and 2e0% fail although the value is whole.
    const std::vector<NumericCase> cases = {
        // No digit where the number must begin.
        noNumber(""),
        noNumber("x2"),
        noNumber("-"),
        noNumber("+"),
        noNumber("+-2"),
        noNumber("."),
        noNumber("-."),
        noNumber(".e5"),
        noNumber("e5"),
        noNumber("   "),
        noNumber("\0"
                 "2"sv),
        noNumber("&"),
        noNumber("&H"),
        noNumber("&h-"),
        noNumber("&O"),
        noNumber("&O8"),
        noNumber("&8"),
        noNumber("&x"),
        noNumber("&H 3"),   // no blanks after "&"
        noNumber("\r&H3"),  // a carriage return is no leading blank, "&" no decimal digit
        noNumber("%"),

        // Decimal numbers, their blanks and their ends.
        reads("2", 2.0),
        reads("02", 2.0),
        reads("+3", 3.0),
        reads("-1", -1.0),
        reads(" \t\n2", 2.0),
        reads("\r2", 2.0),
        reads("1 2", 12.0),
        reads("- 1\t2\n.\r5", -12.5),
        reads("2x", 2.0),
        reads("2 days", 2.0),  // "d" opens an exponent of 0
        reads("3x4", 3.0),
        reads("2\0"
              "5"sv,
              2.0),
        reads(".5", 0.5),
        reads("5.", 5.0),
        reads("0.1", 0.1),
        reads("1.2.3", 1.2),
        reads("2,5", 2.0),
        reads("4.9999999", 4.9999999),
        reads("4.999999", 4.999999),
        reads("9007199254740993", 9007199254740992.0),
        reads("3.14159265358979323", 3.14159265358979323),
        reads("-0", 0.0),

        // Exponents.
        reads("2e5", 2e5),
        reads("1.5E+3", 1500.0),
        reads("15e-1", 1.5),
        reads("2D2", 200.0),
        reads("2d-2", 0.02),
        reads("2e", 2.0),
        reads("2E+", 2.0),
        reads("2e-x", 2.0),
        reads("2 e 2", 200.0),
        reads("1e- 5", 1e-5),
        reads("1e2e3", 100.0),
        reads("1e-320", 1e-320),
        reads("1e-400", 0.0),
        reads("-1e-99999999999999999999999", 0.0),
        reads("0e99999999999999999999", 0.0),
        reads("0.000000001e308", 1e299),
        reads("1.7976931348623157e308", DBL_MAX),
        fails("1E309", "Overflow"),
        fails("-1E309", "Overflow"),
        fails("10e308", "Overflow"),
        fails("1.7976931348623159e308", "Overflow"),
        fails("1e99999999999999999999999", "Overflow"),

        // At most 18 significant digits; those beyond count for the magnitude
        // before the point and are dropped after it.
        reads("1.000000000000000111", 1.0),  // all 19 digits would give 1.0000000000000002
        reads("1000000000000000065", 1e18),  // all 19 digits would give 1e18 + 128
        reads("12345678901234567890123", 1.23456789012345678e22),
        reads("1234567 8901234567 890123", 1.23456789012345678e22),
        reads("00000000000000000000000012", 12.0),
        reads("0.0000000000000000000001", 1e-22),

        // Whole numbers after "&".
        reads("&H3", 3.0),
        reads("&h3", 3.0),
        reads(" \t\n&H3", 3.0),
        reads("&HfF", 255.0),
        reads("&HFFFF", -1.0),
        reads("&H8000", -32768.0),
        reads("&H7FFF", 32767.0),
        reads("&H10000", 65536.0),
        reads("&H7FFFFFFF", 2147483647.0),
        reads("&H80000000", -2147483648.0),
        reads("&HFFFFFFFF", -1.0),
        reads("&H123456789", 591751049.0),  // only the last 32 bits are kept
        reads("&H100000000", 0.0),
        reads("&O17", 15.0),
        reads("&o17", 15.0),
        reads("&17", 15.0),
        reads("&18", 1.0),
        reads("&O177777", -1.0),
        reads("&H1G", 1.0),
        reads("&H3 %", 3.0),  // not directly after the number: no type character
        reads("&H-1", -1.0),
        reads("&H+10", 16.0),
        reads("&-7", -7.0),
        reads("&O-7", -7.0),
        reads("&H-8000", -32768.0),
        reads("&H-FFFF", -65535.0),
        reads("&H-10000", -65536.0),

        // Type characters.
        reads("2!", 2.0),
        reads("2.5#", 2.5),
        reads("2e3!", 2000.0),
        reads("2%", 2.0),
        reads("2 %", 2.0),
        reads("32767%", 32767.0),
        reads("-32768%", -32768.0),
        reads("2147483647&", 2147483647.0),
        reads("-2147483648&", -2147483648.0),
        reads("&HFFFF%", -1.0),
        reads("&H10000&", 65536.0),
        reads("&HFFFFFFFF&", -1.0),
        reads("2%x", 2.0),
        fails("32768%", "Type mismatch"),
        fails("-32769%", "Type mismatch"),
        fails("2.5%", "Type mismatch"),
        fails("2.%", "Type mismatch"),
        fails("2e0%", "Type mismatch"),
        fails("2d%", "Type mismatch"),
        fails("2.5 %", "Type mismatch"),
        fails("1.5&", "Type mismatch"),
        fails("2e1&", "Type mismatch"),
        fails("2147483648&", "Type mismatch"),
        fails("-2147483649&", "Type mismatch"),
        fails("&H10000%", "Type mismatch"),
        fails("&H-10000%", "Type mismatch"),
        fails("1E309%", "Overflow"),
    };

    for (const NumericCase& c : cases) {
        SCOPED_TRACE(show(c.text));
        try {
            const std::optional<double> value = numericValue(c.text);
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            EXPECT_EQ(c.failure, "");
            // Asserted, because the comparison below reads both optionals and neither may be empty
            // there. A mismatch returns from the whole test, so the cases after it are not run.
            ASSERT_EQ(value.has_value(), c.value.has_value());
            if (value) {
                // Compared exactly, without a tolerance: 9007199254740993 lies halfway between two
                // doubles and must give the lower one, ending in 992.
                EXPECT_EQ(*value, *c.value);
                // The comparison above takes -0.0 and 0.0 as equal, so the sign is checked apart:
                // -0 and a negative number too small for a double must both give plain zero.
                EXPECT_FALSE(std::signbit(*value) && *value == 0.0) << "negative zero";
            }
        } catch (const Failure& failure) {
            // For a case that expects a value or no number, c.failure is empty, so an unexpected
            // throw is reported here and the loop goes on.
            EXPECT_EQ(failure.message, c.failure);
            EXPECT_EQ(failure.location, "COM port answer");
        }
    }
}

TEST(NumericValueTest, SinglePrecisionComesAfterTheReading) {
    // Single precision values between 4 and 8 lie about 0.00000048 apart. 4.9999999 is only
    // 0.0000001 from 5 and rounds to it, while 4.999999 is about two steps away and stays below.
    EXPECT_EQ(static_cast<float>(*numericValue("4.9999999")), 5.0F);
    EXPECT_LT(static_cast<float>(*numericValue("4.999999")), 5.0F);
}

struct ComPortCase {
    std::string_view answer;
    std::optional<char> digit;
};

TEST(ComPortDigitTest, AcceptsOnlyWholeNumbersOneToFour) {
    // What counts is the rounded value and not the spelling: 0.4e1 gives '4', and 1 2, read as 12,
    // gives nothing. Rounding takes 0.99999999 to 1, but 1.0000002 is more than one single
    // precision step above 1 and is turned down.
    const std::vector<ComPortCase> cases = {
        {"1", '1'},
        {"2", '2'},
        {"3", '3'},
        {"4", '4'},
        {"02", '2'},
        {" 2", '2'},
        {"+3", '3'},
        {"&H3", '3'},
        {"&O4", '4'},
        {"3x", '3'},
        {"2 days", '2'},
        {"3.0", '3'},
        {"4e0", '4'},
        {"0.4e1", '4'},
        {"4.00000001", '4'},  // 4 in single precision
        {"0.99999999", '1'},
        {"2%", '2'},
        {"2.5", std::nullopt},
        {"0.5", std::nullopt},
        {"4.999999", std::nullopt},
        {"4.9999999", std::nullopt},  // 5 in single precision
        {"1.0000002", std::nullopt},
        {"0", std::nullopt},
        {"-0", std::nullopt},
        {"5", std::nullopt},
        {"-1", std::nullopt},
        {"&H-3", std::nullopt},
        {"&HFFFF", std::nullopt},
        {"&H10003", std::nullopt},
        {"12", std::nullopt},
        {"1 2", std::nullopt},
        {"x", std::nullopt},
        {"2e5", std::nullopt},
        {"1e-400", std::nullopt},
        {"", std::nullopt},
        {"1E309", std::nullopt},
        {"-1E309", std::nullopt},
        {"2.5%", std::nullopt},
        {"1.5&", std::nullopt},
        {"40000%", std::nullopt},
    };

    for (const ComPortCase& c : cases) {
        SCOPED_TRACE(show(c.answer));
        std::optional<char> digit;
        // The overflow and type mismatch that numericValue throws for 1E309 and 2.5% have to
        // arrive here as no digit, the same as a number out of range.
        EXPECT_NO_THROW(digit = comPortDigit(c.answer));
        EXPECT_EQ(digit, c.digit);
    }
}

}  // namespace
}  // namespace morvik
