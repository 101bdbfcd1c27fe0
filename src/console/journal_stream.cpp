/*
 * Splits the text at its first colon, parses both halves strictly and compares them with the
 * caller's numbers; missing or malformed text gives false.
 */
#include "console/journal_stream.h"

#include <charconv>

namespace morvik {

namespace {

// A decimal number that fills the text.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts "12x" as 12 and stops at the x, so only the stop check rejects it.
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool namesJournalStream(std::optional<std::string_view> journalStream, std::uint64_t device,
                        std::uint64_t inode) {
    if (!journalStream) {
        return false;
    }
    const std::size_t colon = journalStream->find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::optional<std::uint64_t> named = wholeNumber(journalStream->substr(0, colon));
    const std::optional<std::uint64_t> node = wholeNumber(journalStream->substr(colon + 1));
    // An empty optional equals no number, so a half that failed to parse gives false.
    return named == device && node == inode;
}

}  // namespace morvik
