#include "console/output_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace morvik {
namespace {

// Bytes are kept until the limit, then written out in as many pieces as
// the stream takes; a stream that takes no more drops everything after.
TEST(OutputBufferTest, GathersToTheLimitAndWritesOutInPieces) {
    OutputBuffer buffer;
    EXPECT_FALSE(buffer.add("abc"));
    EXPECT_FALSE(buffer.add(std::string(OutputBuffer::kLimit - 4, 'x')));
    EXPECT_TRUE(buffer.add("d"));
    std::string written;
    std::vector<std::size_t> pieces;
    buffer.writeOut([&](std::string_view bytes) {
        const std::size_t taken = std::min<std::size_t>(bytes.size(), 1000);
        written += bytes.substr(0, taken);
        pieces.push_back(bytes.size());
        return taken;
    });
    EXPECT_EQ(written, "abc" + std::string(OutputBuffer::kLimit - 4, 'x') + "d");
    EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 3096, 2096, 1096, 96}));
    int calls = 0;
    buffer.writeOut([&](std::string_view) {
        ++calls;
        return std::size_t{0};
    });
    EXPECT_EQ(calls, 0);  // nothing kept, nothing written
}

TEST(OutputBufferTest, DropsEverythingOnceTheStreamTakesNoMore) {
    OutputBuffer buffer;
    buffer.add("hello");
    std::string written;
    buffer.writeOut([&](std::string_view bytes) {
        if (!written.empty()) {
            return std::size_t{0};
        }
        written += bytes.substr(0, 2);
        return std::size_t{2};
    });
    EXPECT_EQ(written, "he");
    EXPECT_FALSE(buffer.add(std::string(OutputBuffer::kLimit, 'x')));
    int calls = 0;
    buffer.writeOut([&](std::string_view) {
        ++calls;
        return std::size_t{1};
    });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace morvik
