// Lines of a settings file, read through a buffer by the file's own rules:
// CR ends a line and takes one LF after it along; any other LF is an ordinary
// character, and so is a CR right after such an LF; byte 0 is dropped; byte 26
// ends the data. A UTF-8 byte-order mark at the very start (EF BB BF, which
// Notepad puts before a file saved as UTF-8) is no part of the first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "files/working_directory.h"

namespace morvik {

// The most bytes read from a settings file that may be an endless source (a
// symlink to /dev/zero, a FIFO fed for ever); without a bound the reader
// would never end, even in constant memory. 1 GiB is far beyond any file a
// person edits and still above a 512 MiB line, which is read whole; past the
// bound the data counts as ended, as if the file ended there. A file on the
// disk ends of itself and is read to its end, whatever its size.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kNoByteBound = std::numeric_limits<std::uint64_t>::max();

// The byte-order mark that the data begins with. A UTF-16 mark (FF FE or
// FE FF: Notepad's "Unicode") means that every character takes two bytes,
// which no rule here reads as text.
enum class StartMark { None, Utf8, Utf16 };

class TextLineReader {
  public:
    // `byteLimit` is the bound on the bytes taken from `file`.
    TextLineReader(InputFile& file, std::string location,
                   std::uint64_t byteLimit = kMaxSettingsFileBytes);

    // Reads the next line whole but keeps only its first `keep` characters,
    // so a line of any length is read in constant memory. Throws Failure
    // "Input past end of file" when no byte is left.
    std::string readTextLine(std::size_t keep);

    // The mark at the start of the data. Reads no byte beyond what could
    // still be part of one.
    StartMark startMark();

  private:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

    // Reads the next bytes into the empty buffer, up to the first byte 26.
    // False at the end of the data.
    bool fill();
    // Adds the next bytes after those in the buffer, up to the first byte
    // 26. False when none were added.
    bool readMore();
    // Reads the first bytes as far as they may be a mark, and passes over a
    // UTF-8 mark.
    void readStart();
    // Past the kept characters: skips through the buffered bytes to the CR
    // that ends the line. True when it was found and consumed; false when the
    // buffer ran out first. `afterLineFeed` says whether the last byte other
    // than 0 was an ordinary LF, before and after.
    bool skipToLineEnd(bool& afterLineFeed);

    InputFile& file_;
    std::string location_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;  // the next unread byte in buffer_
    std::size_t end_ = 0;       // the end of the usable bytes in buffer_
    std::uint64_t bytesLeft_;   // before the bound is reached
    bool ended_ = false;        // the file's end, byte 26 or the bound was met
    bool started_ = false;      // the start of the data has been looked at
    StartMark mark_ = StartMark::None;
    // The last line ended in CR: an LF that comes next (after any bytes 0)
    // belongs to that line end. Checked only when the next line is read, so
    // that no byte after a CR is read before it is needed.
    bool lineFeedMayFollow_ = false;
};

}  // namespace morvik
