#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "console/colour.h"
#include "console/console.h"

namespace morvik {
namespace {

TEST(AnsiForeground, MapsEveryPcColourToItsAnsiColour) {
    struct Case {
        int pc;
        std::string_view ansi;
    };
    // PC order: black, blue, green, cyan, red, magenta, brown, grey.
    const Case cases[] = {
        {0, "\x1b[30m"},  {1, "\x1b[34m"},  {2, "\x1b[32m"},  {3, "\x1b[36m"},
        {4, "\x1b[31m"},  {5, "\x1b[35m"},  {6, "\x1b[33m"},  {7, "\x1b[37m"},
        {8, "\x1b[90m"},  {9, "\x1b[94m"},  {10, "\x1b[92m"}, {11, "\x1b[96m"},
        {12, "\x1b[91m"}, {13, "\x1b[95m"}, {14, "\x1b[93m"}, {15, "\x1b[97m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansiForeground(c.pc), c.ansi) << "PC colour " << c.pc;
    }
}

TEST(AnsiForeground, TheProgramsColoursAreRedYellowAndBrightWhite) {
    EXPECT_EQ(ansiForeground(static_cast<int>(Colour::Red)), "\x1b[31m");
    EXPECT_EQ(ansiForeground(static_cast<int>(Colour::Yellow)), "\x1b[93m");
    EXPECT_EQ(ansiForeground(static_cast<int>(Colour::BrightWhite)), "\x1b[97m");
}

TEST(AnsiForeground, NumbersOutsideThePcRangeGiveNothing) {
    for (const int pc : {-1, 16, 31, 97}) {
        EXPECT_EQ(ansiForeground(pc), "") << "PC colour " << pc;
    }
}

TEST(ShowsColour, OnlyOnATerminalWithAUsableTermAndNoNoColor) {
    using Text = std::optional<std::string_view>;
    struct Case {
        Text term;
        Text noColor;
        bool terminal;
        bool shown;
    };
    const Case cases[] = {
        {"xterm", std::nullopt, true, true},
        {"xterm-256color", "", true, true},  // an empty NO_COLOR does not count
        {"linux", std::nullopt, true, true},
        {"xterm", std::nullopt, false, false},  // redirected output
        {std::nullopt, std::nullopt, true, false},
        {"", std::nullopt, true, false},
        {"dumb", std::nullopt, true, false},
        {"xterm", "1", true, false},
        {"xterm", "0", true, false},  // any value at all turns colour off
        {"dumb", "1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsColour(c.terminal, c.term, c.noColor), c.shown)
            << "terminal " << c.terminal << ", TERM " << c.term.value_or("(unset)") << ", NO_COLOR "
            << c.noColor.value_or("(unset)");
    }
}

}  // namespace
}  // namespace morvik
