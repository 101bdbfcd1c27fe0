// The settings of a serial line as MORVIK.BAT's MODE line gives them, and
// the time a line of characters takes on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace morvik {

enum class Parity { None, Even, Odd };

struct LineSettings {
    int speed = 9600;  // baud: 300, 1200, 2400, 4800 or 9600
    Parity parity = Parity::None;
    int dataBits = 8;  // 7 or 8
    int stopBits = 1;  // 1 or 2

    bool operator==(const LineSettings&) const = default;
};

// As MODE takes them: "9600,N,8,1".
std::string settingsText(const LineSettings& settings);

// The start bit, the data bits, the parity bit if any and the stop bits.
int bitsPerCharacter(const LineSettings& settings);

// How long the characters take on the line, to the end of the last one's
// last stop bit.
std::chrono::microseconds transmissionTime(const LineSettings& settings, std::size_t characters);

}  // namespace morvik
