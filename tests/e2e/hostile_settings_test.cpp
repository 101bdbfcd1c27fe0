// Settings files that no setup wrote: noise, control bytes, things that are
// no file, endless sources, and settings that would smuggle commands into
// the command file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/morvik_run.h"
#include "support/child.h"
#include "support/stream_run.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

namespace fs = std::filesystem;

// The same bytes on every run; none of `left out`.
std::string noise(std::size_t size, std::string_view leftOut) {
    std::mt19937 generator(20000101);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const char c = static_cast<char>(byte(generator));
        if (leftOut.find(c) == std::string_view::npos) {
            bytes += c;
        }
    }
    return bytes;
}

// The bytes 1 to 255 in order, without the two that end a line or the data.
std::string everyOrdinaryByte() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != 26) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// The five value lines of a settings file, each value followed by `rest`.
std::string valueLines(const Settings& s, std::string_view rest = "") {
    std::string text;
    for (const std::string* value :
         {&s.comPort, &s.baudRate, &s.parity, &s.dataBits, &s.stopBits}) {
        text += *value + std::string(rest) + "\r\n";
    }
    return text;
}

TEST(HostileSettingsFile, ThatCannotBeReadLeadsToTheSetupInBoundedMemory) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* name;
        void (*make)(const TempDir& directory);
    };
    const Case cases[] = {
        {"binary noise without a line end",
         [](const TempDir& d) { d.write("TNC.INI", noise(std::size_t{1} << 20, "\r\x1a")); }},
        {"every byte value in order: a byte 26 in line 2",
         [](const TempDir& d) {
             std::string bytes;
             for (int b = 0; b < 256; ++b) {
                 bytes += static_cast<char>(b);
             }
             d.write("TNC.INI", bytes);
         }},
        {"a directory", [](const TempDir& d) { fs::create_directory(d.file("TNC.INI")); }},
        {"a symlink to /dev/zero",
         [](const TempDir& d) { fs::create_symlink("/dev/zero", d.file("TNC.INI")); }},
        {"a FIFO that no program writes",
         [](const TempDir& d) { ::mkfifo(d.file("TNC.INI").c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        TempDir elsewhere;
        c.make(directory);
        const fs::file_status before = fs::symlink_status(directory.file("TNC.INI"));
        // Only a plain file is read back: the others are endless or no file.
        const bool plain = before.type() == fs::file_type::regular;
        const std::optional<std::string> bytesBefore =
            plain ? directory.read("TNC.INI") : std::nullopt;
        const StreamRun run =
            runWithStreams(morvikIn(directory), "", StandardOutput::file(elsewhere.file("out")));
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(elsewhere.read("out"),
                  std::string(kBanner) + std::string(kSettingsNotFound) +
                      "Would you like to create a configuration file? (Y/N) >" +
                      failureReport("Input past end of file", "standard input"));
        // Far below what holding a large file, or 1 GiB of /dev/zero, would take.
        EXPECT_LT(run.peakMemoryKiB, 128L * 1024);
        EXPECT_EQ(fs::symlink_status(directory.file("TNC.INI")).type(), before.type());
        if (plain) {
            EXPECT_EQ(directory.read("TNC.INI"), bytesBefore);
        }
        EXPECT_FALSE(fs::exists(directory.file("MORVIK.BAT")));
    }
}

TEST(HostileSettingsFile, ValuesAreTakenAsTheyStandWhateverFollowsThem) {
    MORVIK_NEEDS_FIXED_CLOCK();
    struct Case {
        const char* name;
        std::string file;
        Settings read;
    };
    const Settings valid{"2", "1200", "N", "8", "1"};
    const std::string fiveLines = valueLines(valid);
    const Case cases[] = {
        {"every other byte after each value", valueLines(valid, everyOrdinaryByte()), valid},
        {"bytes 0 before the values",
         valueLines({std::string("\0", 1) + "2", std::string("\0\0", 2) + "1200", "N", "8", "1"}),
         valid},
        {"binary noise after the fifth line", fiveLines + noise(std::size_t{1} << 20, ""), valid},
        {"a UTF-8 mark before the first value, as Notepad saves the file",
         "\xef\xbb\xbf" + fiveLines, valid},
        {"empty values", "\r\n\r\n\r\n\r\n\r\n", {"", "", "", "", ""}},
        {"blanks, lower case and 8-bit bytes",
         valueLines({"\xe9", "12 0", "n", " ", "1"}),
         {"\xe9", "12 0", "n", " ", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        directory.write("TNC.INI", c.file);
        const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(run.out, normalRunTranscript());
        EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(c.read, kFixedStamp));
        EXPECT_EQ(directory.read("TNC.INI"), c.file);
    }
}

// A file on the disk ends, so it is read to its end whatever its size: a
// sparse file of 2 GiB whose first line is a "2" and a hole of bytes 0, which
// are dropped, then four lines. The bound for endless sources (1 GiB) would
// have cut the first line and sent the run into the setup.
TEST(HostileSettingsFile, ALongSparseFileIsReadToItsEnd) {
    TempDir directory;
    const std::string rest = "\r\n1200\r\nE\r\n7\r\n0\r\n";
    const off_t size = off_t{2} << 30;
    {
        const int fd =
            ::open(directory.file("TNC.INI").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "2", 1, 0), 1);
        ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), size - static_cast<off_t>(rest.size())),
                  static_cast<ssize_t>(rest.size()));
        ::close(fd);
    }
    TempDir elsewhere;
    const StreamRun run = runWithStreams(morvikIn(directory, realClockEnvironment()), "",
                                         StandardOutput::file(elsewhere.file("out")));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    const std::optional<std::string> commandBytes = directory.read("MORVIK.BAT");
    const std::string stamp = commandBytes && commandBytes->size() > 12
                                  ? commandBytes->substr(commandBytes->find("DAY ") + 4, 12)
                                  : std::string();
    EXPECT_EQ(commandBytes, commandFile({"2", "1200", "E", "7", "0"}, stamp));
    EXPECT_EQ(elsewhere.read("out"), normalRunTranscript(stamp));
    EXPECT_LT(run.peakMemoryKiB, 128L * 1024);
}

// Notepad's "Unicode" is UTF-16, little-endian or big-endian: the settings
// are in the file, so the run does not go into the setup, which would write
// over them, but says what to do. Both files stay as they were.
TEST(HostileSettingsFile, AFileSavedAsUtf16IsReportedAndLeftAsItIs) {
    const auto utf16 = [](std::string_view text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const char c : text) {
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return bytes;
    };
    const std::string oldCommandFile = "an older command file\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TempDir directory;
        const std::string file = utf16(kValidSettingsFile, bigEndian);
        directory.write("TNC.INI", file);
        directory.write("MORVIK.BAT", oldCommandFile);
        const PipedRun run =
            runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::devNull());
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + failureReport("Unicode (UTF-16) text", "TNC.INI",
                                                                "save it as ANSI or UTF-8"));
        EXPECT_EQ(directory.read("TNC.INI"), file);
        EXPECT_EQ(directory.read("MORVIK.BAT"), oldCommandFile);
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

TEST(HostileSettingsFile, ASettingThatCouldAddACommandIsRefusedInEveryField) {
    MORVIK_NEEDS_FIXED_CLOCK();
    std::string unsafe = "<>|&^%\"\x7f";
    for (char b = 1; b < 32; ++b) {
        // CR would end the line and 26 the data, so neither can stand in a value.
        if (b != '\r' && b != 26) {
            unsafe += b;
        }
    }
    const std::array<const char*, 5> names{"COM port", "baud rate", "parity", "data bits",
                                           "stop bits"};
    const std::string oldCommandFile = "an older command file\r\n";
    for (std::size_t field = 0; field < names.size(); ++field) {
        for (const char c : unsafe) {
            SCOPED_TRACE(std::string(names[field]) + ", byte " +
                         std::to_string(static_cast<unsigned char>(c)));
            Settings settings{"2", "1200", "N", "8", "1"};
            std::array<std::string*, 5> values{&settings.comPort, &settings.baudRate,
                                               &settings.parity, &settings.dataBits,
                                               &settings.stopBits};
            // In the baud rate after its first digit; elsewhere the value itself.
            *values[field] = field == 1 ? "1" + std::string(1, c) + "00" : std::string(1, c);
            TempDir directory;
            // Text after each value, so that an LF value is not followed by
            // the CR that would then be an ordinary character.
            directory.write("TNC.INI", valueLines(settings, "    <=== set by hand"));
            directory.write("MORVIK.BAT", oldCommandFile);
            const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
            EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
            EXPECT_EQ(run.out,
                      std::string(kBanner) + failureReport("Unsafe character, correct the " +
                                                               std::string(names[field]),
                                                           "TNC.INI"));
            EXPECT_EQ(directory.read("MORVIK.BAT"), oldCommandFile);
        }
    }
}

}  // namespace
}  // namespace morvik::test
