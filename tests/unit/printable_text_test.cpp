/*
 * Checks that a field's bytes come out as one printable line, with control and high bytes turned
 * into \x and two hex digits, and that a field beyond the limit is cut and its full length named.
 */
#include "text/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvik::send {
namespace {

TEST(PrintableTextTest, ShowsEveryByteOnOneLine) {
    struct Case {
        std::string bytes;
        const char* shown;
    };
    // The count 3 keeps "a\0b" whole: a string built from the pointer alone would end at the zero
    // byte.
    const Case cases[] = {
        {"DAY 261225031005", "DAY 261225031005"}, {"", ""},
        {"\x1b[31mred", "\\x1b[31mred"},          {std::string("a\0b", 3), "a\\x00b"},
        {"EH?\r\ncmd:", "EH?\\x0d\\x0acmd:"},     {R"(back\slash)", R"(back\slash)"},
        {"\x7f\x80\xff~ ", R"(\x7f\x80\xff~ )"},  {"\t", "\\x09"},
        {R"(\\.\COM12)", R"(\\.\COM12)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.bytes), c.shown);
    }
}

TEST(PrintableTextTest, CutsALongFieldAndSaysHowLongItWas) {
    EXPECT_EQ(printableText(std::string(65536, 'x')),
              std::string(kShownBytes, 'x') + "... (65536 bytes)");
    EXPECT_EQ(printableText(std::string(kShownBytes, 'x')), std::string(kShownBytes, 'x'));
    // The limit counts bytes of the field, not characters shown.
    EXPECT_EQ(printableText("\x1b\x1b\x1b", 2), "\\x1b\\x1b... (3 bytes)");
}

}  // namespace
}  // namespace morvik::send
