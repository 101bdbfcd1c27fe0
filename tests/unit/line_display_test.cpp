// What a display writes again when the answer shown changes.
#include "console/line_display.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

// Between texts of equal length the common end is kept as well: aaaa to abaa writes 1 up to 2.
// When the length changes, everything after the common start may have moved, so abcd to abxcd
// writes 2 up to 5. Cutting abcd to abc leaves nothing to write: 3 and 3.
TEST(ChangeBetween, KeepsTheCommonStartAndOfAnOverwriteTheCommonEnd) {
    struct Case {
        const char* shown;
        const char* text;
        std::size_t from;
        std::size_t to;
    };
    const Case cases[] = {
        {"", "", 0, 0},          {"", "abc", 0, 3},      {"abc", "abc", 3, 3},
        {"abc", "abcd", 3, 4},   {"abcd", "abc", 3, 3},  {"abc", "axc", 1, 2},
        {"abc", "xbc", 0, 1},    {"abc", "abx", 2, 3},   {"abcd", "abxcd", 2, 5},
        {"abxcd", "abcd", 2, 4}, {"aaaa", "abaa", 1, 2}, {"hello", "help!", 3, 5},
    };
    for (const Case& c : cases) {
        const Change change = changeBetween(c.shown, c.text);
        EXPECT_EQ(change.from, c.from) << c.shown << " -> " << c.text;
        EXPECT_EQ(change.to, c.to) << c.shown << " -> " << c.text;
    }
}

}  // namespace
}  // namespace morvik
