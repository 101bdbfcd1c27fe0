/*
 * Builds the names of temporary files and recognises them again. temporaryName appends the process
 * number and mixed hex digits to the target's name; writerOfTemporaryName takes that form apart
 * and gives the number back, by which the stale-file cleanup finds the writer. A change to the
 * form must be made in both.
 */
#include "files/temporary_name.h"

#include <array>
#include <charconv>

namespace morvik {

namespace {

constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
constexpr std::size_t kHexDigits = 8;
constexpr std::string_view kEnding = ".tmp";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string temporaryName(const std::string& name, std::uint64_t processId, std::uint64_t noise) {
    // splitmix64's finaliser: every bit of the noise moves the digits.
    std::uint64_t bits = noise;
    bits = (bits ^ (bits >> 30U)) * 0xbf58476d1ce4e5b9U;
    bits = (bits ^ (bits >> 27U)) * 0x94d049bb133111ebU;
    bits ^= bits >> 31U;
    std::string hex(kHexDigits, '0');
    // Lowest four bits first, so only the low 32 of the mixed bits show: a value ending in 0x1f
    // starts "f1".
    for (char& digit : hex) {
        digit = kDigits.at(bits & 0xfU);
        bits >>= 4U;
    }
    return name + "." + std::to_string(processId) + "-" + hex + std::string(kEnding);
}

std::optional<std::uint64_t> writerOfTemporaryName(std::string_view name,
                                                   std::string_view candidate) {
    // The length test comes first, as it keeps the index of the dot in range.
    if (candidate.size() <= name.size() + 1 || candidate.substr(0, name.size()) != name ||
        candidate[name.size()] != '.') {
        return std::nullopt;
    }
    std::string_view rest = candidate.substr(name.size() + 1);
    const std::size_t dash = rest.find('-');
    // For "4711-3fa09b1c.tmp" the dash is at 4 and 8 + 4 characters follow. That length test also
    // keeps the subtraction for the ending from wrapping.
    if (dash == 0 || dash == std::string_view::npos ||
        rest.substr(dash + 1).size() != kHexDigits + kEnding.size() ||
        rest.substr(rest.size() - kEnding.size()) != kEnding) {
        return std::nullopt;
    }
    const std::string_view digits = rest.substr(0, dash);
    const std::string_view hex = rest.substr(dash + 1, kHexDigits);
    for (const char c : hex) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
    }
    // std::to_string writes no leading zeros, so "0" passes but "007" is refused.
    if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t process = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), process);
    // A number too large for 64 bits is refused here.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return process;
}

}  // namespace morvik
