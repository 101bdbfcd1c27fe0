#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/colour.h"
#include "console/console.h"

namespace morvik {
namespace {

// What the user's screen receives for each colour of the run: the bytes a
// terminal gets, and the attribute the Windows console's cells get (its low
// four bits are the foreground: blue 1, green 2, red 4, intensity 8).
TEST(Colour, TheRunsColoursReachTheScreenAsTheseBytes) {
    struct Case {
        Colour colour;
        std::string_view terminalBytes;
        int consoleForeground;
    };
    const Case cases[] = {
        {Colour::Red, "\x1b[31m", 4},             // red
        {Colour::Yellow, "\x1b[93m", 2 | 4 | 8},  // bright red and green
        {Colour::BrightWhite, "\x1b[97m", 1 | 2 | 4 | 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansiForeground(static_cast<int>(c.colour)), c.terminalBytes)
            << "colour " << static_cast<int>(c.colour);
        EXPECT_EQ(static_cast<int>(c.colour), c.consoleForeground);
    }
    EXPECT_EQ(kAnsiDefaultForeground, "\x1b[39m");  // the terminal's own colour
}

// A PC colour number is intensity 8, red 4, green 2, blue 1; a terminal's
// is 30 + red 1, green 2, blue 4, and 90 for the bright ones. Every PC
// colour lands on the terminal colour of the same red, green, blue and
// brightness.
TEST(AnsiForeground, EveryPcColourKeepsItsRedGreenBlueAndBrightness) {
    for (int pc = 0; pc < 16; ++pc) {
        const int red = (pc & 4) != 0 ? 1 : 0;
        const int green = (pc & 2) != 0 ? 2 : 0;
        const int blue = (pc & 1) != 0 ? 4 : 0;
        const int base = (pc & 8) != 0 ? 90 : 30;
        const std::string expected = "\x1b[" + std::to_string(base + red + green + blue) + "m";
        EXPECT_EQ(ansiForeground(pc), expected) << "PC colour " << pc;
    }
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
