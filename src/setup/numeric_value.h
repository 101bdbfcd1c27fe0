// Reading a number from the start of a text, in the manner of the BASIC VAL
// function.
#pragma once

#include <optional>
#include <string_view>

namespace morvik {

// The number at the start of `text`, or nullopt when no digit stands where the
// number must begin. Throws Failure "Overflow" or "Type mismatch".
std::optional<double> numericValue(std::string_view text);

// The COM port digit '1' to '4' when the answer's number, taken to single
// precision, is a whole number from 1 to 4; nullopt for every other answer,
// including one whose reading fails.
std::optional<char> comPortDigit(std::string_view answer);

}  // namespace morvik
