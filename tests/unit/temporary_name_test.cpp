// The names under which new files are written: the writer's process number
// is read back from them, and from nothing else.
#include "files/temporary_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace morvik {
namespace {

TEST(TemporaryName, CarriesTheNameTheProcessAndEightHexDigits) {
    const std::string made = temporaryName("MORVIK.BAT", 4711, 12345);
    // Only the length is compared, since the eight digits are not simply the third argument
    // written out.
    ASSERT_EQ(made.size(), std::string("MORVIK.BAT.4711-12345678.tmp").size());
    EXPECT_EQ(made.rfind("MORVIK.BAT.4711-", 0), 0U);
    // Same file and process, but a third argument one higher: the digits must differ, or two new
    // files could share a name.
    EXPECT_NE(made, temporaryName("MORVIK.BAT", 4711, 12346));
    EXPECT_EQ(writerOfTemporaryName("MORVIK.BAT", made), std::optional<std::uint64_t>(4711));
}

TEST(TemporaryName, OnlyANameOfThatFormGivesItsWriter) {
    // Each refused name departs from the format in one respect, such as a leading zero in the
    // process number, capital hex digits, seven or nine digits instead of eight, or a number too
    // large for 64 bits. Process 1 with digits all zero is still valid.
    const struct {
        const char* candidate;
        std::optional<std::uint64_t> writer;
    } cases[] = {
        {"MORVIK.BAT.4711-3fa09b1c.tmp", 4711},
        {"MORVIK.BAT.1-00000000.tmp", 1},
        {"MORVIK.BAT", std::nullopt},
        {"MORVIK.BAT.tmp", std::nullopt},
        {"MORVIK.BAT.-3fa09b1c.tmp", std::nullopt},
        {"MORVIK.BAT.04711-3fa09b1c.tmp", std::nullopt},
        {"MORVIK.BAT.47x1-3fa09b1c.tmp", std::nullopt},
        {"MORVIK.BAT.4711-3FA09B1C.tmp", std::nullopt},
        {"MORVIK.BAT.4711-3fa09b1.tmp", std::nullopt},
        {"MORVIK.BAT.4711-3fa09b1c0.tmp", std::nullopt},
        {"MORVIK.BAT.4711-3fa09b1c.tmp~", std::nullopt},
        {"MORVIK.BAT.4711-3fa09b1c.TMP", std::nullopt},
        {"MORVIK.BATX4711-3fa09b1c.tmp", std::nullopt},
        {"TNC.INI.4711-3fa09b1c.tmp", std::nullopt},
        {"OLD.MORVIK.BAT.4711-3fa09b1c.tmp", std::nullopt},
        {"MORVIK.BAT.99999999999999999999999-3fa09b1c.tmp", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        // The file name asked for stays the same, so "TNC.INI..." and "OLD.MORVIK.BAT..." show
        // that it must match from the first character.
        EXPECT_EQ(writerOfTemporaryName("MORVIK.BAT", c.candidate), c.writer);
    }
}

}  // namespace
}  // namespace morvik
