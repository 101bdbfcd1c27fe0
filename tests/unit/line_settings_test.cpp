/*
 * Checks that a set of line settings gives its text form, its bits per character and the time
 * until the carriage return has gone out, each against fixed figures in one table.
 */
#include "command_file/line_settings.h"

#include <gtest/gtest.h>

#include "command_file/command_file_reader.h"

namespace morvik {
namespace {

TEST(LineSettingsTest, BitsAndTransmissionTime) {
    struct Case {
        LineSettings settings;
        const char* text;
        int bits;
        // A character is a start bit, the data bits, a parity bit if there is one and the stop
        // bits: 1200,E,7,1 makes 1+7+1+1 = 10, and 22 * 10 / 1200 s is 183333 us. For 9600,N,8,1
        // the 22916.7 us are rounded to 22917.
        long long microsecondsTo22;
    };
    const Case cases[] = {
        {{9600, Parity::None, 8, 1}, "9600,N,8,1", 10, 22917},
        {{1200, Parity::Even, 7, 1}, "1200,E,7,1", 10, 183333},
        {{300, Parity::Odd, 8, 2}, "300,O,8,2", 12, 880000},
        {{300, Parity::None, 7, 1}, "300,N,7,1", 9, 660000},
        {{2400, Parity::Even, 8, 2}, "2400,E,8,2", 12, 110000},
        {{4800, Parity::None, 7, 2}, "4800,N,7,2", 10, 45833},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsText(c.settings), c.text);
        EXPECT_EQ(bitsPerCharacter(c.settings), c.bits) << c.text;
        EXPECT_EQ(transmissionTime(c.settings, kCharactersToCarriageReturn).count(),
                  c.microsecondsTo22)
            << c.text;
    }
}

}  // namespace
}  // namespace morvik
