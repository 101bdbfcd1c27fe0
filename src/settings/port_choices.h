// The values the setup offers for the serial settings, which MORVIK.BAT's
// reader takes back: the settings file holds them as typed.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace morvik {

inline constexpr std::array<std::string_view, 5> kBaudRateChoices{"300", "1200", "2400", "4800",
                                                                  "9600"};

// None, even, odd, in that order; either case is taken.
inline constexpr std::array<std::string_view, 3> kParityChoices{"N", "E", "O"};
inline constexpr std::array<std::string_view, 3> kParityChoicesLowerCase{"n", "e", "o"};

inline constexpr std::array<std::string_view, 2> kDataBitsChoices{"7", "8"};

// What the setup offers; MODE itself takes 1 or 2 stop bits.
inline constexpr std::array<std::string_view, 2> kStopBitsChoices{"0", "1"};

inline bool isChoice(std::string_view value, std::span<const std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

}  // namespace morvik
