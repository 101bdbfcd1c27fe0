// Counts the bytes the line editor writes to the terminal: for a paste of
// 300 characters into the middle of a 100-character answer in insert mode,
// and for typing 255 characters one key at a time. On a serial console at
// 9600 baud every thousand bytes cost about a second.
//
// The keys go through the decoder, the editor and the display of a real run;
// only the terminal is a counter. Keys typed by hand arrive one at a time;
// a paste arrives at once.
//
// Prints one line per figure and, last, lines
// "figure<TAB>name<TAB>value<TAB>aim<TAB>met" for bench/run_all.sh. Exit
// status 0 when the aim is met, 1 when not.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi_line_display.h"
#include "console/byte_io.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "support/byte_script.h"

namespace {

using morvik::ByteRead;

constexpr std::size_t kColumns = 80;
// A prompt as long as the setup's longest ones.
constexpr std::size_t kPromptColumns = 40;
constexpr std::size_t kPasteAim = 2048;

class CountingTerminal final : public morvik::TextSink {
  public:
    void put(std::string_view bytes) override { count += bytes.size(); }
    std::size_t count = 0;
};

// The keys of one answer in bursts; counts what the terminal received from
// the first byte of the burst `first` to the first byte of the burst `last`.
class MeasuredInput final : public morvik::ByteSource {
  public:
    MeasuredInput(const std::vector<std::string>& bursts, std::size_t first, std::size_t last,
                  const CountingTerminal& terminal)
        : script_(bursts), terminal_(terminal) {
        for (std::size_t i = 0; i < last; ++i) {
            (i < first ? from_ : to_) += bursts[i].size();
        }
        to_ += from_;
    }

    ByteRead next(std::chrono::milliseconds limit) override {
        const ByteRead read = script_.next(limit);
        if (read.kind == ByteRead::Kind::Byte) {
            if (script_.bytesRead == from_ + 1) {
                start_ = terminal_.count;
            } else if (script_.bytesRead == to_ + 1) {
                end_ = terminal_.count;
            }
        }
        return read;
    }

    [[nodiscard]] std::size_t bytes() const { return end_ - start_; }

  private:
    morvik::test::ByteScript script_;
    const CountingTerminal& terminal_;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Edits one answer from the bursts and gives the bytes written while the
// bursts `first` to `last` (not included) were taken.
std::size_t bytesFor(const std::vector<std::string>& bursts, std::size_t first, std::size_t last,
                     std::string_view expected) {
    CountingTerminal terminal;
    MeasuredInput input(bursts, first, last, terminal);
    morvik::KeyDecoder keys(input);
    morvik::AnsiLineDisplay display(terminal, kPromptColumns, kColumns);
    const morvik::EditedLine line = morvik::editLine(keys, display);
    if (line.text != expected) {
        std::fprintf(stderr, "the answer came out wrong: %s\n", line.text.c_str());
    }
    return input.bytes();
}

std::string letters(std::size_t count, char first) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char>(first + static_cast<char>(i % 26));
    }
    return text;
}

// Each character of the text as a key of its own.
void typeInto(std::vector<std::string>& bursts, std::string_view text) {
    for (const char c : text) {
        bursts.emplace_back(1, c);
    }
}

}  // namespace

int main() {
    const std::string answer = letters(100, 'a');
    const std::string pasted = letters(300, 'A');

    // Type the answer, Ins, Left to its middle, paste, Enter. The answer
    // holds 255 characters, so the end of the paste is refused, each
    // character with a bell.
    std::vector<std::string> paste;
    typeInto(paste, answer);
    paste.emplace_back("\x1b[2~");
    for (std::size_t i = 0; i < answer.size() / 2; ++i) {
        paste.emplace_back("\x1b[D");
    }
    const std::size_t pasteBurst = paste.size();
    paste.push_back(pasted);
    paste.emplace_back("\r");
    const std::size_t kept = morvik::kMaxLineLength - answer.size();
    const std::string pastedAnswer = answer.substr(0, answer.size() / 2) + pasted.substr(0, kept) +
                                     answer.substr(answer.size() / 2);
    const std::size_t pasteBytes = bytesFor(paste, pasteBurst, pasteBurst + 1, pastedAnswer);

    // 255 characters typed, and Enter.
    const std::string typed = letters(morvik::kMaxLineLength, 'a');
    std::vector<std::string> typing;
    typeInto(typing, typed);
    typing.emplace_back("\r");
    const std::size_t typingBytes = bytesFor(typing, 0, typed.size(), typed);

    const bool met = pasteBytes < kPasteAim;
    std::printf("paste of %zu characters into the middle of a %zu-character answer: %zu bytes\n",
                pasted.size(), answer.size(), pasteBytes);
    std::printf("typing %zu characters: %zu bytes\n", typed.size(), typingBytes);
    std::printf("(%zu columns, the answer starting in column %zu)\n", kColumns, kPromptColumns + 1);
    std::printf("%s\n", met ? "aim met" : "aim missed");
    std::printf(
        "figure\tline editor: bytes written for a paste of 300 into 100\t%zu bytes\t< %zu "
        "bytes\t%s\n",
        pasteBytes, kPasteAim, met ? "yes" : "no");
    std::printf("figure\tline editor: bytes written for typing 255 characters\t%zu bytes\t-\t-\n",
                typingBytes);
    return met ? 0 : 1;
}
