// readTextLine over bytes in memory: the settings file as written, long lines
// on the fast path that skips to the line end, and lines the byte-wise path
// reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "program/port_settings.h"
#include "settings/settings_file.h"
#include "settings/text_line_reader.h"

namespace {

class MemoryFile : public morvik::InputFile {
  public:
    explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size());
        std::memcpy(buffer, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view bytes_;
};

// Reads the first line of `bytes`, keeping `keep` characters, once per
// iteration.
void readFirstLine(benchmark::State& state, const std::string& bytes, std::size_t keep) {
    for ([[maybe_unused]] auto _ : state) {
        MemoryFile file(bytes);
        morvik::TextLineReader reader(file, "TNC.INI");
        benchmark::DoNotOptimize(reader.readTextLine(keep));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

std::size_t lineLength(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void readFiveLines(benchmark::State& state) {
    const std::string text = morvik::settingsFileText(morvik::PortSettings{});
    for ([[maybe_unused]] auto _ : state) {
        MemoryFile file(text);
        morvik::TextLineReader reader(file, "TNC.INI");
        for (const std::size_t keep :
             {std::size_t{1}, std::size_t{4}, std::size_t{1}, std::size_t{1}, std::size_t{1}}) {
            benchmark::DoNotOptimize(reader.readTextLine(keep));
        }
    }
}
BENCHMARK(readFiveLines);

// A value and then blanks: after the first character only the line end is
// looked for.
void longLine(benchmark::State& state) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) about
    // "2" + std::string(...) in an optimised build.
    std::string bytes = "2";
    bytes.append(lineLength(state), ' ');
    bytes += "\r\n";
    readFirstLine(state, bytes, 1);
}
BENCHMARK(longLine)->Arg(1 << 16)->Arg(1 << 24);

// Every CR follows an ordinary LF and is ordinary itself: the fast path's
// worst case.
void lineOfLineFeedCarriageReturnPairs(benchmark::State& state) {
    std::string bytes = "2";
    for (std::size_t i = 0; i < lineLength(state) / 2; ++i) {
        bytes += "\n\r";
    }
    readFirstLine(state, bytes + "x\r\n", 1);
}
BENCHMARK(lineOfLineFeedCarriageReturnPairs)->Arg(1 << 24);

// Bytes 0 before the value are read one by one, as an endless /dev/zero is.
void nulBytesBeforeTheValue(benchmark::State& state) {
    readFirstLine(state, std::string(lineLength(state), '\0') + "2\r\n", 1);
}
BENCHMARK(nulBytesBeforeTheValue)->Arg(1 << 24);

// A line kept whole goes through the byte-wise path.
void lineKeptWhole(benchmark::State& state) {
    readFirstLine(state, std::string(lineLength(state), 'x') + "\r\n",
                  std::numeric_limits<std::size_t>::max());
}
BENCHMARK(lineKeptWhole)->Arg(1 << 16);

}  // namespace
