#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "console/column_tracker.h"

namespace morvik {
namespace {

TEST(ColumnTracker, CountsThePositionsWrittenSinceTheLastLineEnd) {
    struct Case {
        std::string_view text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"Enter baud rate >", 17},
        {"Morvik\r\n", 0},
        {"first line\r\nab", 2},
        {"abc\rd", 1},
        {"abc\nde", 2},
        {"\a", 0},  // the bell takes no room
        {"ab\x1b", 2},
        {"ab\tc", 9},
        {"abcdefgh\t", 16},
        {"abc\b", 2},
        {"\b", 0},
        {"\xc3\xa9t\xc3\xa9", 3},  // "été" in UTF-8
        {"\xe2\x82\xac", 1},
    };
    for (const Case& c : cases) {
        ColumnTracker tracker;
        tracker.observe(c.text);
        EXPECT_EQ(tracker.count(), c.count) << testing::PrintToString(std::string(c.text));
    }
}

TEST(ColumnTracker, FollowsTextWrittenInPieces) {
    ColumnTracker tracker;
    tracker.observe("Would you like");
    tracker.observe(" a file? (Y/N) >");
    EXPECT_EQ(tracker.count(), 30U);
    tracker.observe("\r");
    tracker.observe("\n");
    EXPECT_EQ(tracker.count(), 0U);
    // Long text is not reduced by any width: it tells how often it wrapped.
    tracker.observe(std::string(200, 'x'));
    EXPECT_EQ(tracker.count(), 200U);
}

TEST(ColumnTracker, KeepsTheTextOfTheLineToWriteItAgain) {
    ColumnTracker tracker;
    tracker.observe("Banner\r\n\r\nError\a in\tdata >");
    // The bell would ring again: it is not kept.
    EXPECT_EQ(tracker.text(), "Error in\tdata >");
    EXPECT_EQ(tracker.count(), 22U);
    tracker.observe("x\r");
    EXPECT_EQ(tracker.text(), "");
}

}  // namespace
}  // namespace morvik
