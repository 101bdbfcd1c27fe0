/*
 * Formats line settings as MODE's comma-separated text and derives time on the line from them:
 * bits per character times the count, over the speed.
 */
#include "command_file/line_settings.h"

namespace morvik {

std::string settingsText(const LineSettings& settings) {
    const char parity = settings.parity == Parity::Even  ? 'E'
                        : settings.parity == Parity::Odd ? 'O'
                                                         : 'N';
    return std::to_string(settings.speed) + "," + parity + "," + std::to_string(settings.dataBits) +
           "," + std::to_string(settings.stopBits);
}

int bitsPerCharacter(const LineSettings& settings) {
    // The leading 1 is the start bit, so 8 data bits, no parity and 1 stop bit give 10.
    return 1 + settings.dataBits + (settings.parity == Parity::None ? 0 : 1) + settings.stopBits;
}

std::chrono::microseconds transmissionTime(const LineSettings& settings, std::size_t characters) {
    // Widened because more than 2147 bits times 1'000'000 overflows 32 bits; 22 characters at
    // 9600,N,8,1 are 220 bits, 22917 microseconds.
    const auto bits = static_cast<long long>(characters) * bitsPerCharacter(settings);
    // Rounded to the nearest microsecond.
    return std::chrono::microseconds((bits * 1'000'000 + settings.speed / 2) / settings.speed);
}

}  // namespace morvik
