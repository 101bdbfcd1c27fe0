/*
 * Feeds byte sequences to TextLineReader through fake input files and checks the lines it returns,
 * how it fails at the end and how many bytes it asks for. Most tests build a file, put a reader
 * over it and collect lines with readAllLines until a Failure marks the end. A table of fixtures
 * holds the rules for CR, LF, byte 0, byte 26 and byte order marks, and runs with several read
 * sizes and line limits. The counters in the fake files show that the reader fetches no byte too
 * early and stops at its byte bound.
 */
#include "settings/text_line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "failure/failure.h"
#include "support/memory_directory.h"

namespace morvik {
namespace {

using namespace std::string_literals;

// Hands out a fixed text, at most `chunk` bytes per read, and counts what it
// has handed out.
class ChunkedFile : public InputFile {
  public:
    // chunk must be at least 1: with 0 every read would return 0 bytes, as at the end of the file.
    ChunkedFile(std::string content, std::size_t chunk)
        : content_(std::move(content)), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // handedOut never exceeds the size of the content, so the subtraction cannot wrap. Once
        // everything is handed out n is 0, and that is how the reader learns of the end.
        const std::size_t n = std::min({size, chunk_, content_.size() - handedOut});
        std::memcpy(buffer, content_.data() + handedOut, n);
        handedOut += n;
        return n;
    }
    // Serves as both the read position and the count that tests compare, so a test may read it but
    // must not change it.
    std::size_t handedOut = 0;

  private:
    std::string content_;
    std::size_t chunk_;
};

// A source that never ends, such as /dev/zero.
class EndlessFile : public InputFile {
  public:
    explicit EndlessFile(char byte) : byte_(byte) {}
    // Fills the whole buffer each time and never returns 0, so only a limit inside the reader can
    // end the reading. The counter grows by the size requested, which reveals a reader that asks
    // for more than its bound allows.
    std::size_t read(char* buffer, std::size_t size) override {
        std::memset(buffer, byte_, size);
        handedOut += size;
        return size;
    }
    std::uint64_t handedOut = 0;

  private:
    char byte_;
};

// Used both as a chunk size, where it leaves the buffer size to decide, and as a line limit, where
// it keeps the whole line. It equals std::string::npos, so substr(0, kKeepAll) gives the full
// string.
constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

// Reads lines until the reader fails, checking the failure.
std::vector<std::string> readAllLines(TextLineReader& reader, std::size_t keep) {
    // The end shows as an exception and not as an empty string, because an empty line is a valid
    // result: "\r\n\r\n" gives two of them before the failure.
    std::vector<std::string> lines;
    for (;;) {
        try {
            lines.push_back(reader.readTextLine(keep));
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, "Input past end of file");
            EXPECT_EQ(failure.location, "TNC.INI");
            return lines;
        }
        // No fixture has more than four lines, so passing 100 means the reader repeats itself.
        // Returning here turns an endless loop into a reported failure.
        if (lines.size() > 100) {
            ADD_FAILURE() << "the reader does not come to an end";
            return lines;
        }
    }
}

struct Fixture {
    const char* rule;
    std::string bytes;
    std::vector<std::string> lines;  // whole, in order; then the read fails
};

// A line of 64 KiB - 1 'x' followed by `tail`: with a whole buffer per read,
// the byte after the 'x's is the buffer's last and `tail`'s next byte the
// following buffer's first.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
std::string acrossBuffers(const std::string& tail) {
    return std::string(kBufferSize - 1, 'x') + tail;
}

// Texts containing byte 0 carry the s suffix, since a plain literal would be cut at the first zero
// when converted to std::string. Literals are split after some hex escapes because an escape takes
// in every hex digit that follows: "\x1a" next to "2" must stay two characters.
std::vector<Fixture> fixtures() {
    // Two cases show how LF and CR depend on what came before. In "A\n\rB\rC" the LF is ordinary
    // and makes the next CR ordinary too, so the first line is "A\n\rB". In "A\r\n\rB" the LF
    // belongs to the CR before it, so the following CR ends an empty line and the result is "A",
    // "", "B".
    return {
        {"an empty file fails at once", "", {}},
        {"a file beginning with byte 26 fails at once",
         "\x1a"
         "2\r\n",
         {}},
        {"bytes 0 alone are no byte", "\0\0\0"s, {}},
        {"byte 0 then byte 26 is the end",
         "\0\x1a"
         "2\r"s,
         {}},
        {"CR LF ends lines", "2\r\n1200\r\nN\r\n", {"2", "1200", "N"}},
        {"CR alone ends lines", "2\r1200\rN\r", {"2", "1200", "N"}},
        {"the last line may lack its line end", "2\r\n1200", {"2", "1200"}},
        {"only one LF is taken after a CR", "A\r\n\nB\r\n", {"A", "\nB"}},
        {"LF ends nothing", "2\n1200\nN\n", {"2\n1200\nN\n"}},
        {"an LF at the start is ordinary", "\nA\r", {"\nA"}},
        {"a CR right after an ordinary LF is ordinary", "A\n\rB\rC", {"A\n\rB", "C"}},
        {"the next CR after it ends the line", "A\n\r\rB", {"A\n\r", "B"}},
        {"an LF after an ordinary CR is ordinary", "A\n\r\nB\r", {"A\n\r\nB"}},
        {"two ordinary LFs before a CR", "A\n\n\rB\r", {"A\n\n\rB"}},
        {"the LF taken with a CR makes the next CR no ordinary one", "A\r\n\rB", {"A", "", "B"}},
        {"an ordinary LF after the taken one", "A\r\n\n\rB\r", {"A", "\n\rB"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"the writer's sixth line is three empty lines", "\r\r\r\nE\r\n", {"", "", "", "E"}},
        {"a lone LF is a line", "\n", {"\n"}},
        {"byte 0 is dropped",
         "\0"
         "2\r\n1\0"
         "2\0\r\n"s,
         {"2", "12"}},
        {"byte 0 between CR and LF is invisible", "A\r\0\nB\r"s, {"A", "B"}},
        {"byte 0 between LF and CR is invisible", "A\n\0\rB\r"s, {"A\n\rB"}},
        {"byte 0 after a final CR is no line", "A\r\0"s, {"A"}},
        {"long runs of byte 0 are dropped",
         std::string(20, '\0') + "2" + std::string(13, '\0') + "\r" + std::string(9, '\0') + "\nB",
         {"2", "B"}},
        {"a long run of byte 0 between LF and CR",
         "A\n" + std::string(17, '\0') + "\rB\r",
         {"A\n\rB"}},
        {"byte 26 ends a line and the data", "E\x1aVEN\r\n8\r\n", {"E"}},
        {"byte 26 after a line end",
         "A\r\n\x1a"
         "B\r\n",
         {"A"}},
        {"byte 26 after a CR", "A\r\x1a\n", {"A"}},
        {"blanks, tabs, quotes, commas and high bytes are ordinary",
         " \t\"a,b\" '\x01\x7f\xff\r",
         {" \t\"a,b\" '\x01\x7f\xff"}},
        {"an LF and a CR across a buffer boundary",
         acrossBuffers("\n\ry\rZ"),
         {std::string(kBufferSize - 1, 'x') + "\n\ry", "Z"}},
        {"an LF, byte 0 and a CR across a buffer boundary",
         acrossBuffers("\n\0\ry\r"s),
         {std::string(kBufferSize - 1, 'x') + "\n\ry"}},
        {"a CR ending the buffer and its LF beginning the next",
         acrossBuffers("\r\nZ"),
         {std::string(kBufferSize - 1, 'x'), "Z"}},
        {"a UTF-8 mark at the start is no part of the first line",
         "\xef\xbb\xbf"
         "2\r\n1200\r",
         {"2", "1200"}},
        {"a UTF-8 mark alone is no line", "\xef\xbb\xbf", {}},
        {"a UTF-8 mark then byte 26 is no line", "\xef\xbb\xbf\x1a", {}},
        {"a UTF-8 mark after the start is ordinary",
         "A\r\xef\xbb\xbf"
         "B\r",
         {"A",
          "\xef\xbb\xbf"
          "B"}},
        {"a UTF-8 mark after byte 0 is ordinary",
         "\0\xef\xbb\xbf"
         "2\r"s,
         {"\xef\xbb\xbf"
          "2"}},
        {"the start of a UTF-8 mark is ordinary",
         "\xef\xbb"
         "2\r",
         {"\xef\xbb"
          "2"}},
        {"a UTF-16 mark and its text are bytes like any other",
         "\xff\xfe"
         "2\0\r\0\n\0"s,
         {"\xff\xfe"
          "2"}},
        {"byte 26 right after a buffer",
         acrossBuffers("y\x1a"
                       "Z\r"),
         {std::string(kBufferSize - 1, 'x') + "y"}},
    };
}

// Every fixture reads alike whatever the reads deliver at a time and however
// much of a line is kept: each line gives its first `keep` characters.
TEST(TextLineReaderTest, ReadsEveryFixtureByTheLineRules) {
    for (const Fixture& fixture : fixtures()) {
        // A chunk of 1 puts every pair, such as CR and LF or the bytes of a mark, into separate
        // reads; 2, 3 and 7 move the breaks to other places. The reader must carry its state
        // across each break.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, kKeepAll}) {
            // With keep 0 each line comes back empty, but the number of lines must stay the same:
            // characters that are not kept still have to be read and judged.
            for (const std::size_t keep :
                 {std::size_t{0}, std::size_t{1}, std::size_t{4}, kKeepAll}) {
                SCOPED_TRACE(std::string(fixture.rule) + ", chunk " + std::to_string(chunk) +
                             ", keep " + std::to_string(keep));
                // File and reader both remember their position, so each combination needs a fresh
                // pair.
                ChunkedFile file(fixture.bytes, chunk);
                TextLineReader reader(file, "TNC.INI");
                std::vector<std::string> expected;
                for (const std::string& line : fixture.lines) {
                    expected.push_back(line.substr(0, keep));
                }
                EXPECT_EQ(readAllLines(reader, keep), expected);
            }
        }
    }
}

// "A" has no line end and is still returned once. After that the failure must repeat, not give way
// to an empty line or to "A" again.
TEST(TextLineReaderTest, EveryReadAfterTheEndFails) {
    ChunkedFile file("A", kKeepAll);
    TextLineReader reader(file, "TNC.INI");
    EXPECT_EQ(reader.readTextLine(1), "A");
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(reader.readTextLine(1), Failure);
    }
}

// Taking the LF straight after the CR would make the reader wait for a byte that may not have come
// yet. It is left until the next read, which then has to skip it.
TEST(TextLineReaderTest, ReadsNoByteAfterALineEndBeforeItIsNeeded) {
    ChunkedFile file("2\r\n1200\r\n", 1);
    TextLineReader reader(file, "TNC.INI");
    EXPECT_EQ(reader.readTextLine(1), "2");
    EXPECT_EQ(file.handedOut, 2U);  // "2" and its CR, not the LF
    EXPECT_EQ(reader.readTextLine(4), "1200");
    // The second read takes the pending LF, the four digits and their CR: 2 + 6 = 8 of the 10
    // bytes. The last LF stays unread.
    EXPECT_EQ(file.handedOut, 8U);
}

// The mark is told from the first bytes however they arrive, and no byte
// is read past those that could still be part of a mark.
TEST(TextLineReaderTest, TellsTheMarkAtTheStartFromTheFewestBytes) {
    struct Case {
        std::string bytes;
        StartMark mark;
        // Compared only when the chunk size is 1, since larger chunks deliver more than the reader
        // needs. "\xef\xbb" followed by "2" takes 3 bytes, as only the third rules the mark out;
        // "2" is ruled out by the first.
        std::size_t readOneByOne;  // the bytes read when they come one at a time
        std::string firstLine;     // or none: "-" when the first read fails
    };
    const Case cases[] = {
        {"\xef\xbb\xbf"
         "2\r\n",
         StartMark::Utf8, 3, "2"},
        {"\xff\xfe"
         "2\0\r\0"s,
         StartMark::Utf16, 2,
         "\xff\xfe"
         "2"},
        {"\xfe\xff\0"
         "2\0\r"s,
         StartMark::Utf16, 2,
         "\xfe\xff"
         "2"},
        {"2\r\n", StartMark::None, 1, "2"},
        {"\xef\xbb"
         "2\r",
         StartMark::None, 3,
         "\xef\xbb"
         "2"},
        {"\xff", StartMark::None, 1, "\xff"},
        {"\xef\xbb\xbf", StartMark::Utf8, 3, "-"},
        {"", StartMark::None, 0, "-"},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, kKeepAll}) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + ", chunk " + std::to_string(chunk));
            ChunkedFile file(c.bytes, chunk);
            TextLineReader reader(file, "TNC.INI");
            EXPECT_EQ(reader.startMark(), c.mark);
            if (chunk == 1) {
                EXPECT_EQ(file.handedOut, c.readOneByOne);
            }
            // Asking again must give the same answer, and the lines read below must still be
            // complete, so the bytes examined for the mark may not be lost. A UTF-8 mark is left
            // out of the first line, whereas a UTF-16 mark stays in it.
            EXPECT_EQ(reader.startMark(), c.mark);
            const std::vector<std::string> lines = readAllLines(reader, kKeepAll);
            EXPECT_EQ(lines.empty() ? std::string("-") : lines.front(), c.firstLine);
        }
    }
}

TEST(TextLineReaderTest, KeepsOnlyTheFirstCharactersOfAHugeLine) {
    // 3 MiB in one line, far more than a single buffer, so the reader has to pass over many full
    // buffers before it meets the CR.
    std::string bytes(std::size_t{3} * 1024 * 1024, 'x');
    bytes[0] = '2';
    bytes += "\r\n1200\r\n";
    ChunkedFile file(bytes, kKeepAll);
    TextLineReader reader(file, "TNC.INI");
    const std::string first = reader.readTextLine(1);
    EXPECT_EQ(first, "2");
    // The result must not have gathered the long line and then been cut, which would leave a large
    // capacity behind. The next line shows that the rest was skipped properly.
    EXPECT_LT(first.capacity(), 64U);
    EXPECT_EQ(reader.readTextLine(4), "1200");
}

// The bound acts like the end of the file: the 'x' and LF sources give one line, cut to 4
// characters, and then the failure. Bytes 0 are dropped but must count towards the bound, or the
// reading would never stop.
TEST(TextLineReaderTest, AnEndlessSourceEndsAtTheBound) {
    struct Case {
        char byte;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{'x', {"xxxx"}}, Case{'\0', {}}, Case{'\n', {"\n\n\n\n"}}}) {
        EndlessFile file(c.byte);
        TextLineReader reader(file, "TNC.INI", 100'000);
        EXPECT_EQ(readAllLines(reader, 4), c.lines);
        // An exact match means the last request was shortened to what was left. After one read of
        // 64 KiB that is 100000 - 65536 = 34464 bytes.
        EXPECT_EQ(file.handedOut, 100'000U);
    }
}

// Constructed without a bound, the reader must apply kMaxSettingsFileBytes itself and ask for
// exactly that many bytes.
TEST(TextLineReaderTest, TheDefaultBoundStopsAnEndlessLine) {
    EndlessFile file('x');
    TextLineReader reader(file, "TNC.INI");
    EXPECT_EQ(readAllLines(reader, 1), std::vector<std::string>{"x"});
    EXPECT_EQ(file.handedOut, kMaxSettingsFileBytes);
}

// The message tells the two failures apart: the reader must pass on the file's own one and not
// report "Input past end of file" in its place.
TEST(TextLineReaderTest, AReadFailureOfTheFileComesThrough) {
    class BrokenFile : public InputFile {
      public:
        std::size_t read(char* /*buffer*/, std::size_t /*size*/) override {
            fail("Path/File access error", "TNC.INI");
        }
    } file;
    TextLineReader reader(file, "TNC.INI");
    try {
        reader.readTextLine(1);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "Path/File access error");
    }
}

// Found by settings_reader_fuzz (fuzz/): a line read past the byte bound that
// the reader was given, because the bound was never counted down.
TEST(TextLineReaderTest, StopsAtItsByteBoundAsTheFuzzerFoundIt) {
    test::MemoryDirectory directory;
    directory.files["TNC.INI"] =
        "3\r\nO960\xf2"
        "07\r0\r\n";
    const std::unique_ptr<InputFile> file = directory.openForReading("TNC.INI");
    TextLineReader reader(*file, "TNC.INI", 9);
    EXPECT_EQ(reader.readTextLine(64), "3");
    // The bound of 9 covers "3", CR, LF, "O960", the byte f2 and one "0". The "7" would be the
    // tenth byte, so the line ends before it and the next read fails although the file holds more.
    EXPECT_EQ(reader.readTextLine(64),
              "O960\xf2"
              "0");
    EXPECT_THROW(reader.readTextLine(64), Failure);
}

}  // namespace
}  // namespace morvik
