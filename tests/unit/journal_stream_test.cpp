/*
 * Checks that a text of the form device:inode is accepted only when both numbers match those
 * passed in, so unset, empty, incomplete or longer texts name no stream.
 */
#include "console/journal_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace morvik {
namespace {

TEST(JournalStream, NamesOnlyThisDeviceAndInode) {
    struct Case {
        std::optional<std::string_view> variable;
        bool names;
    };
    const Case cases[] = {
        {"8:12345", true},   {std::nullopt, false}, {"", false},
        {"8:12346", false},  // another stream of the same device
        {"9:12345", false},  {"8:", false},         {":12345", false},
        {"8:12345x", false}, {"8:12345:1", false},  {"-8:12345", false},
        {"8 12345", false},
    };
    for (const Case& c : cases) {
        // An unset variable gets a label of its own, so that its trace differs from that of the
        // empty string.
        SCOPED_TRACE(std::string(c.variable.value_or("(unset)")));
        EXPECT_EQ(namesJournalStream(c.variable, 8, 12345), c.names);
    }
}

}  // namespace
}  // namespace morvik
