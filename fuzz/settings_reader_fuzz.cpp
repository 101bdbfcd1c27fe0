// The settings reader over arbitrary bytes, and the writer's file read back.
// Besides the sanitizers' checks, every input must keep these properties:
// - as TNC.INI, the bytes give fields no longer than they may be (the baud
//   rate four characters, the others one) and without byte 0, and the same
//   fields and failure as a plain model of the line rules that sees the whole
//   file at once (a UTF-8 mark at the start passed over, a UTF-16 mark
//   reported without a field read);
// - read through short reads and under a byte bound, the lines are the
//   model's lines of the bytes up to the bound;
// - five fields taken from the bytes, written with writeSettingsFile and read
//   back, give each line's first character (the baud rate its first four),
//   which is the field's own or a blank of the label after a short field,
//   when the fields hold no CR, byte 26 or byte 0.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "program/program.h"
#include "property_check.h"
#include "settings/settings_file.h"
#include "settings/text_line_reader.h"
#include "support/fake_clock.h"
#include "support/memory_directory.h"
#include "support/scripted_console.h"

namespace morvik {
namespace {

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";

bool startsWithUtf16Mark(std::string_view bytes) {
    return bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff");
}

// The line rules over the whole data at once, the obvious way.
class LineModel {
  public:
    // A UTF-8 mark at the very start is no part of the data; then bytes 0
    // are invisible to every rule, and byte 26 is the end of the data.
    explicit LineModel(std::string_view bytes) {
        if (bytes.starts_with(kUtf8Mark)) {
            bytes.remove_prefix(kUtf8Mark.size());
        }
        for (const char c : bytes) {
            if (c == 26) {
                break;
            }
            if (c != '\0') {
                data_ += c;
            }
        }
    }

    std::optional<std::string> line(std::size_t keep) {
        if (position_ >= data_.size()) {
            return std::nullopt;
        }
        std::string text;
        bool afterOrdinaryLineFeed = false;
        while (position_ < data_.size()) {
            const char c = data_[position_++];
            if (c == '\r' && !afterOrdinaryLineFeed) {
                if (position_ < data_.size() && data_[position_] == '\n') {
                    ++position_;
                }
                break;
            }
            afterOrdinaryLineFeed = c == '\n';
            if (text.size() < keep) {
                text += c;
            }
        }
        return text;
    }

  private:
    std::string data_;
    std::size_t position_ = 0;
};

constexpr std::size_t kKeep[] = {1, 4, 1, 1, 1};

// The fields and failure that the model expects from a whole file.
struct Expected {
    PortSettings settings;
    bool fails = false;
    bool savedAsUtf16 = false;  // fails with what to do, no field read
};

Expected expectedFrom(std::string_view bytes) {
    Expected expected;
    if (startsWithUtf16Mark(bytes)) {
        expected.fails = true;
        expected.savedAsUtf16 = true;
        return expected;
    }
    LineModel model(bytes);
    std::string* const fields[] = {&expected.settings.comPort, &expected.settings.baudRate,
                                   &expected.settings.parity, &expected.settings.dataBits,
                                   &expected.settings.stopBits};
    for (std::size_t i = 0; i < 5; ++i) {
        std::optional<std::string> text = model.line(kKeep[i]);
        if (!text) {
            expected.fails = true;
            break;
        }
        *fields[i] = std::move(*text);
    }
    return expected;
}

bool sameSettings(const PortSettings& a, const PortSettings& b) {
    return a.comPort == b.comPort && a.baudRate == b.baudRate && a.parity == b.parity &&
           a.dataBits == b.dataBits && a.stopBits == b.stopBits;
}

// Reads `bytes` as TNC.INI through readSettingsFile and checks the result.
PortSettings readAsSettingsFile(const std::string& bytes) {
    test::MemoryDirectory directory;
    directory.files[kSettingsFileName] = bytes;
    test::ScriptedConsole console;
    test::FakeClock clock(1996, 3, 7, 14, 5, 37, 20);
    Program program(console, clock, directory);
    const Expected expected = expectedFrom(bytes);
    bool failed = false;
    try {
        readSettingsFile(program);
    } catch (const Failure& failure) {
        failed = true;
        check(failure.location == kSettingsFileName, "the failure is located at TNC.INI");
        if (expected.savedAsUtf16) {
            check(failure.message == "Unicode (UTF-16) text" && !failure.remedy.empty() &&
                      failure.origin == FailureOrigin::Other,
                  "a UTF-16 file is reported with what to do, never sent into the setup");
        } else {
            check(failure.message == "Input past end of file",
                  "a short file fails with Input past end of file");
            check(failure.origin == FailureOrigin::SettingsReader, "the failure is the reader's");
        }
    }
    const PortSettings& s = program.settings;
    check(s.comPort.size() <= 1 && s.baudRate.size() <= 4 && s.parity.size() <= 1 &&
              s.dataBits.size() <= 1 && s.stopBits.size() <= 1,
          "no field longer than it may be");
    for (const std::string* field :
         {&s.comPort, &s.baudRate, &s.parity, &s.dataBits, &s.stopBits}) {
        check(field->find('\0') == std::string::npos, "no byte 0 in a field");
    }
    check(console.transcript.empty(), "the reader shows nothing");
    check(program.errorTrap.state() == ErrorTrap::State::Armed, "the reader arms the trap");
    check(failed == expected.fails, "fails exactly when the model finds fewer than five lines");
    check(sameSettings(s, expected.settings), "the fields are the model's");
    return s;
}

// A file that hands out its bytes in short pieces of changing sizes.
class ChunkedFile : public InputFile {
  public:
    ChunkedFile(std::string_view bytes, unsigned pattern) : bytes_(bytes), pattern_(pattern) {}

    std::size_t read(char* buffer, std::size_t size) override {
        pattern_ = pattern_ * 1103515245U + 12345U;
        const std::size_t piece = 1 + (pattern_ >> 16U) % 9;
        const std::size_t n = std::min({size, piece, bytes_.size() - position_});
        std::copy_n(bytes_.data() + position_, n, buffer);
        position_ += n;
        return n;
    }

  private:
    std::string_view bytes_;
    std::size_t position_ = 0;
    unsigned pattern_;
};

void readInPieces(std::string_view bytes) {
    const unsigned pattern = bytes.empty() ? 0U : static_cast<unsigned char>(bytes.back());
    // Half the inputs run under a byte bound somewhere inside them.
    const bool bounded = (pattern & 1U) != 0;
    const std::uint64_t limit = bounded ? bytes.size() * (pattern % 8) / 8 : kMaxSettingsFileBytes;
    ChunkedFile file(bytes, pattern);
    TextLineReader reader(file, kSettingsFileName, limit);
    LineModel model(bytes.substr(0, bounded ? static_cast<std::size_t>(limit) : bytes.size()));
    constexpr std::size_t kKeeps[] = {1, 4, 0, 2, 64};
    for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t keep = kKeeps[i % 5];
        const std::optional<std::string> expected = model.line(keep);
        try {
            const std::string text = reader.readTextLine(keep);
            check(expected && text == *expected, "short reads give the model's lines");
        } catch (const Failure&) {
            check(!expected, "short reads fail where the model ends");
            check(!model.line(keep), "the model ends for good");
            try {
                reader.readTextLine(keep);
            } catch (const Failure&) {
                return;
            }
            broken("every read after the end fails");
        }
    }
}

bool holdsLineBreaker(const std::string& field) {
    return field.find_first_of(std::string_view("\r\x1a\0", 3)) != std::string::npos;
}

void writeAndReadBack(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    PortSettings written;
    for (std::string* field : {&written.comPort, &written.baudRate, &written.parity,
                               &written.dataBits, &written.stopBits}) {
        *field = provider.ConsumeRandomLengthString(16);
    }

    test::MemoryDirectory directory;
    test::ScriptedConsole console;
    test::FakeClock clock(1996, 3, 7, 14, 5, 37, 20);
    Program program(console, clock, directory);
    program.settings = written;
    writeSettingsFile(program);
    const std::string& file = directory.files[kSettingsFileName];
    check(file == settingsFileText(written), "the writer writes settingsFileText");
    const std::size_t valueBytes = written.comPort.size() + written.baudRate.size() +
                                   written.parity.size() + written.dataBits.size() +
                                   written.stopBits.size();
    check(file.size() == 336 + valueBytes, "the file is 336 bytes and the values");
    check(file.compare(0, written.comPort.size(), written.comPort) == 0,
          "the file begins with the COM port");

    const PortSettings read = readAsSettingsFile(file);
    const bool plain = !holdsLineBreaker(written.comPort) && !holdsLineBreaker(written.baudRate) &&
                       !holdsLineBreaker(written.parity) && !holdsLineBreaker(written.dataBits) &&
                       !holdsLineBreaker(written.stopBits);
    // A COM port that begins with a byte-order mark makes one of the file.
    if (plain && !written.comPort.starts_with(kUtf8Mark) && !startsWithUtf16Mark(written.comPort)) {
        // The blanks of each line's label follow the value.
        const auto firstOf = [](const std::string& field, std::size_t count) {
            return (field + "    ").substr(0, count);
        };
        check(read.comPort == firstOf(written.comPort, 1) &&
                  read.baudRate == firstOf(written.baudRate, 4) &&
                  read.parity == firstOf(written.parity, 1) &&
                  read.dataBits == firstOf(written.dataBits, 1) &&
                  read.stopBits == firstOf(written.stopBits, 1),
              "reading back gives each field's first characters");
    }
}

}  // namespace
}  // namespace morvik

// The name is libFuzzer's.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    using namespace morvik;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readAsSettingsFile(bytes);
    readInPieces(bytes);
    writeAndReadBack(data, size);
    return 0;
}
