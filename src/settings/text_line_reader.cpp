#include "settings/text_line_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "failure/failure.h"

namespace morvik {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = 26;  // Ctrl-Z

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::string_view kUtf16LittleEndianMark = "\xff\xfe";
constexpr std::string_view kUtf16BigEndianMark = "\xfe\xff";

// Whether more bytes after `start` could still make it a mark.
bool mayGrowIntoMark(std::string_view start) {
    constexpr std::array<std::string_view, 3> kMarks{kUtf8Mark, kUtf16LittleEndianMark,
                                                     kUtf16BigEndianMark};
    return std::any_of(kMarks.begin(), kMarks.end(), [start](std::string_view mark) {
        return start.size() < mark.size() && mark.starts_with(start);
    });
}

// Whether the last byte other than 0 in [from, to) is an LF; `before`, the
// same question for the bytes before `from`, when there is none. Bytes 0 are
// invisible to every rule, so LF 0 CR reads as LF CR.
bool lastVisibleIsLineFeed(const char* from, const char* to, bool before) {
    while (to != from && to[-1] == '\0') {
        --to;
    }
    return to == from ? before : to[-1] == kLineFeed;
}

// The first byte other than 0 in [from, to), or `to`. A run of bytes 0 (a
// settings file that is /dev/zero) is passed over a word at a time.
const char* skipNulBytes(const char* from, const char* to) {
    std::uint64_t word = 0;
    while (to - from >= static_cast<std::ptrdiff_t>(sizeof word)) {
        std::memcpy(&word, from, sizeof word);
        if (word != 0) {
            break;
        }
        from += sizeof word;
    }
    while (from != to && *from == '\0') {
        ++from;
    }
    return from;
}

}  // namespace

TextLineReader::TextLineReader(InputFile& file, std::string location, std::uint64_t byteLimit)
    : file_(file),
      location_(std::move(location)),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      bytesLeft_(byteLimit) {}

bool TextLineReader::fill() {
    position_ = 0;
    end_ = 0;
    readMore();
    return end_ != 0;
}

bool TextLineReader::readMore() {
    if (ended_) {
        return false;
    }
    const std::size_t room = kBufferSize - end_;
    const std::size_t wanted = bytesLeft_ < room ? static_cast<std::size_t>(bytesLeft_) : room;
    char* const into = buffer_.get() + end_;
    const std::size_t got = wanted == 0 ? 0 : std::min(file_.read(into, wanted), wanted);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    bytesLeft_ -= got;
    const std::size_t before = end_;
    end_ += got;
    // Nothing from a byte 26 on is data, now or in any later read.
    if (const void* stop = std::memchr(into, kEndOfData, got)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.get());
        ended_ = true;
    }
    return end_ != before;
}

void TextLineReader::readStart() {
    started_ = true;
    while (mayGrowIntoMark(std::string_view(buffer_.get(), end_)) && readMore()) {
    }
    const std::string_view start(buffer_.get(), end_);
    if (start.starts_with(kUtf8Mark)) {
        mark_ = StartMark::Utf8;
        position_ = kUtf8Mark.size();
    } else if (start.starts_with(kUtf16LittleEndianMark) ||
               start.starts_with(kUtf16BigEndianMark)) {
        mark_ = StartMark::Utf16;
    }
}

StartMark TextLineReader::startMark() {
    if (!started_) {
        readStart();
    }
    return mark_;
}

bool TextLineReader::skipToLineEnd(bool& afterLineFeed) {
    const char* const buffer = buffer_.get();
    const char* const stop = buffer + end_;
    const char* from = buffer + position_;
    while (const void* found =
               std::memchr(from, kCarriageReturn, static_cast<std::size_t>(stop - from))) {
        const char* const carriageReturn = static_cast<const char*>(found);
        if (!lastVisibleIsLineFeed(from, carriageReturn, afterLineFeed)) {
            position_ = static_cast<std::size_t>(carriageReturn + 1 - buffer);
            return true;
        }
        // A CR right after an ordinary LF is an ordinary character.
        afterLineFeed = false;
        from = carriageReturn + 1;
    }
    afterLineFeed = lastVisibleIsLineFeed(from, stop, afterLineFeed);
    position_ = end_;
    return false;
}

std::string TextLineReader::readTextLine(std::size_t keep) {
    if (!started_) {
        readStart();
    }
    std::string line;
    bool gathered = false;       // a byte of this line, or its CR, was met
    bool afterLineFeed = false;  // the last byte other than 0 was an ordinary LF
    bool lineFeedMayFollow = std::exchange(lineFeedMayFollow_, false);
    for (;;) {
        if (position_ == end_ && !fill()) {
            break;
        }
        if (gathered && line.size() >= keep) {
            if (skipToLineEnd(afterLineFeed)) {
                lineFeedMayFollow_ = true;
                return line;
            }
            continue;
        }
        const char c = buffer_[position_++];
        if (c == '\0') {
            position_ = static_cast<std::size_t>(
                skipNulBytes(buffer_.get() + position_, buffer_.get() + end_) - buffer_.get());
            continue;
        }
        if (std::exchange(lineFeedMayFollow, false) && c == kLineFeed) {
            continue;  // the rest of the last line's CR LF
        }
        gathered = true;
        if (c == kCarriageReturn && !afterLineFeed) {
            lineFeedMayFollow_ = true;
            return line;
        }
        afterLineFeed = c == kLineFeed;
        if (line.size() < keep) {
            line.push_back(c);
        }
    }
    if (!gathered) {
        fail("Input past end of file", location_);
    }
    return line;
}

}  // namespace morvik
