#include "files/temporary_name.h"

#include <array>

namespace morvik {

std::string temporaryName(const std::string& name, std::uint64_t processId, std::uint64_t noise) {
    // splitmix64's finaliser: every bit of the noise moves the digits.
    std::uint64_t bits = noise;
    bits = (bits ^ (bits >> 30U)) * 0xbf58476d1ce4e5b9U;
    bits = (bits ^ (bits >> 27U)) * 0x94d049bb133111ebU;
    bits ^= bits >> 31U;
    constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string hex(8, '0');
    for (char& digit : hex) {
        digit = kDigits.at(bits & 0xfU);
        bits >>= 4U;
    }
    return name + "." + std::to_string(processId) + "-" + hex + ".tmp";
}

}  // namespace morvik
