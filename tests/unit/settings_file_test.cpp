/*
 * Checks how the port settings are read from and written to TNC.INI, using a directory held in
 * memory so that failures can be planted at opening, reading or closing. The reader tests store
 * bytes, run the reader and compare the five fields, the failure it throws and what the error trap
 * then decides. The writer tests set the fields, write them and compare the stored bytes. Reader
 * and writer share the Program, which holds the settings, the trap and a command file that must be
 * closed before TNC.INI is opened. The last test writes and reads back, showing what survives the
 * fixed field widths.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "files/file_error.h"
#include "program/error_trap.h"
#include "settings/text_line_reader.h"
#include "support/fake_clock.h"
#include "support/memory_directory.h"
#include "support/scripted_console.h"
#include "support/transcripts.h"

namespace morvik {
namespace {

using namespace std::string_literals;

// The file for the settings "2", "1200", "N", "8", "1", byte for byte.
constexpr std::string_view kWorkedExample = test::kValidSettingsFile;

// What the fields hold before any reading. The tests use it to tell a field that was left alone
// from one that was taken.
std::vector<std::string> defaults() {
    return {"4", "9600", "N", "8", "1"};
}

// Puts the fields in the order of the lines in the file, so that one comparison covers all five.
// settingsOf is the inverse and must keep the same order.
std::vector<std::string> fieldsOf(const PortSettings& s) {
    return {s.comPort, s.baudRate, s.parity, s.dataBits, s.stopBits};
}

// at() throws on a list of fewer than five values, so a short fixture fails loudly instead of
// reading past the end.
PortSettings settingsOf(const std::vector<std::string>& f) {
    return PortSettings{f.at(0), f.at(1), f.at(2), f.at(3), f.at(4)};
}

// Members are built in the order of declaration, so the console, the clock and the directory must
// stay above the program that is built from them.
struct TestRun {
    test::ScriptedConsole console;
    test::FakeClock clock{2024, 5, 17, 12, 30, 15, 0};
    test::MemoryDirectory directory;
    Program program{console, clock, directory};

    // Reads the settings file; the failure it throws, if any.
    std::unique_ptr<Failure> read() {
        // The failure is copied out of the handler, since the thrown object does not outlive it.
        // Null means the read succeeded; any other exception passes through and fails the test.
        try {
            readSettingsFile(program);
        } catch (const Failure& failure) {
            return std::make_unique<Failure>(failure);
        }
        return nullptr;
    }
};

// ---- the reader ------------------------------------------------------------

struct ReaderFixture {
    const char* name;
    std::string bytes;
    // Fields are taken line by line, one character each except the baud rate, which takes up to
    // four: "12" as the COM port gives "1", and " 1" as the stop bits gives a blank. When the file
    // ends early, the fields already taken keep their new values and the rest their old ones.
    std::vector<std::string> settings;  // what the fields hold afterwards
    bool fails;                         // with "Input past end of file"
};

// Byte 26 ends the file where it stands, byte 0 is skipped, and LF alone ends no line. Literals
// are split after \x1a and \0 because a digit that followed directly would be read as part of the
// escape. The s suffix keeps the zero bytes, at the first of which a plain literal would be cut
// off.
std::vector<ReaderFixture> readerFixtures() {
    return {
        {"the worked example", std::string(kWorkedExample), {"2", "1200", "N", "8", "1"}, false},
        {"the comment lines deleted",
         std::string(kWorkedExample.substr(0, 172)),
         {"2", "1200", "N", "8", "1"},
         false},
        {"bare values", "3\r\n2400\r\nE\r\n7\r\n0\r\n", {"3", "2400", "E", "7", "0"}, false},
        {"the fifth line without its line end",
         "1\r\n4800\r\nO\r\n7\r\n0",
         {"1", "4800", "O", "7", "0"},
         false},
        {"CR alone", "3\r2400\rE\r7\r0\r", {"3", "2400", "E", "7", "0"}, false},
        {"four lines: four fields taken, the fifth kept",
         "3\r\n2400\r\nE\r\n7\r\n",
         {"3", "2400", "E", "7", "1"},
         true},
        {"an empty file", "", defaults(), true},
        {"a file beginning with byte 26",
         "\x1a"
         "3\r\n2400\r\nE\r\n7\r\n0\r\n",
         defaults(), true},
        {"LF alone: one line", "3\n2400\nE\n7\n0\n", {"3", "9600", "N", "8", "1"}, true},
        {"values taken unchanged",
         "12\r\n300 \r\n\r\nn\r\n 1\r\n",
         {"1", "300 ", "", "n", " "},
         false},
        {"a short baud rate", "1\r\n12\r\nE\r\n7\r\n2\r\n", {"1", "12", "E", "7", "2"}, false},
        {"byte 26 in line 3",
         "3\r\n2400\r\nE\x1aVEN\r\n7\r\n0\r\n",
         {"3", "2400", "E", "8", "1"},
         true},
        {"byte 0 before a value",
         "\0"
         "3\r\n24\0"
         "00\r\nE\r\n7\r\n0\r\n"s,
         {"3", "2400", "E", "7", "0"},
         false},
        {"a UTF-8 mark before the worked example, as Notepad saves it",
         "\xef\xbb\xbf" + std::string(kWorkedExample),
         {"2", "1200", "N", "8", "1"},
         false},
        {"a UTF-8 mark and four lines",
         "\xef\xbb\xbf"
         "3\r\n2400\r\nE\r\n7\r\n",
         {"3", "2400", "E", "7", "1"},
         true},
        {"a huge first line",
         "3" + std::string(1 << 20, '3') + "\r\n2400\r\nE\r\n7\r\n0\r\n",
         {"3", "2400", "E", "7", "0"},
         false},
    };
}

TEST(SettingsReaderTest, SetsEachFieldFromTheStartOfItsLine) {
    for (const ReaderFixture& fixture : readerFixtures()) {
        SCOPED_TRACE(fixture.name);
        TestRun run;
        run.directory.files["TNC.INI"] = fixture.bytes;
        // The fields are compared before the failure, because a failing read must also leave
        // exactly the expected mixture of new and old values.
        const std::unique_ptr<Failure> failure = run.read();
        EXPECT_EQ(fieldsOf(run.program.settings), fixture.settings);
        ASSERT_EQ(failure != nullptr, fixture.fails);
        if (failure) {
            EXPECT_EQ(failure->message, "Input past end of file");
            EXPECT_EQ(failure->location, "TNC.INI");
            EXPECT_EQ(failure->origin, FailureOrigin::SettingsReader);
        }
        // The file has to be closed on the failing paths too, where the reader is left by an
        // exception.
        EXPECT_EQ(run.directory.openFiles, 0);
    }
}

// Every failure of opening or reading the file is marked as the reader's, so
// that the armed trap sends it into the setup.
TEST(SettingsReaderTest, FailuresLeadIntoTheSetupWithTheirMessage) {
    struct Case {
        const char* name;
        bool present;
        std::optional<FileErrorKind> openFails;
        const char* message;
    };
    // A lack of handles is told as "File not found" when reading, while the writer gives "Too many
    // files" for the same kind of error.
    const Case cases[] = {
        {"missing", false, std::nullopt, "File not found"},
        {"no handle left", true, FileErrorKind::NoHandles, "File not found"},
        {"held by another program", true, FileErrorKind::SharingLocked, "Permission denied"},
        {"a directory of that name", true, FileErrorKind::AccessDenied, "Path/File access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run;
        if (c.present) {
            run.directory.files["TNC.INI"] = kWorkedExample;
        }
        if (c.openFails) {
            // The planted error takes effect although the file is there, so these cases differ
            // from a missing file.
            run.directory.openForReadingFails["TNC.INI"] = *c.openFails;
        }
        const std::unique_ptr<Failure> failure = run.read();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->location, "TNC.INI");
        EXPECT_EQ(fieldsOf(run.program.settings), defaults());
        // The read has armed the trap by now, and a failure of the reader's origin on an armed
        // trap leads to the setup.
        EXPECT_EQ(run.program.errorTrap.onFailure(*failure), ErrorTrap::Action::Setup);
    }
}

// A file saved as UTF-16 ("Unicode" to Notepad) holds the settings in
// characters of two bytes. Read as bytes it would give the first byte of
// its mark as the COM port; taken into the setup, it would be written over.
// Its failure is reported on either pass, with what to do, and no field
// changes.
TEST(SettingsReaderTest, AFileSavedAsUtf16IsReportedWithWhatToDo) {
    // The first is little-endian and spells "2" and "1200" on two lines, the second is big-endian
    // with "2" alone, and the third is a bare mark with no text after it. The pieces are split so
    // that no digit joins the \0 before it, and the s suffix keeps the zero bytes.
    const std::string bytes[] = {
        "\xff\xfe"
        "2\0\r\0\n\0"
        "1\0"
        "2\0"
        "0\0"
        "0\0\r\0\n\0"s,
        "\xfe\xff\0"
        "2\0\r\0\n"s,
        "\xff\xfe"s,
    };
    for (const std::string& file : bytes) {
        SCOPED_TRACE(testing::PrintToString(file));
        TestRun run;
        run.directory.files["TNC.INI"] = file;
        const std::unique_ptr<Failure> failure = run.read();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->message, "Unicode (UTF-16) text");
        EXPECT_EQ(failure->location, "TNC.INI");
        EXPECT_EQ(failure->remedy, "save it as ANSI or UTF-8");
        // The origin decides the outcome: the trap is armed, as in the test above, but a failure
        // that is not marked as the reader's is reported instead of opening the setup.
        EXPECT_EQ(failure->origin, FailureOrigin::Other);
        EXPECT_EQ(fieldsOf(run.program.settings), defaults());
        EXPECT_EQ(run.program.errorTrap.state(), ErrorTrap::State::Armed);
        EXPECT_EQ(run.program.errorTrap.onFailure(*failure), ErrorTrap::Action::Report);
        EXPECT_EQ(run.directory.openFiles, 0);
        // The user's file must still be there byte for byte, since the remedy is to save it again
        // in another form.
        EXPECT_EQ(run.directory.files["TNC.INI"], file);
    }
}

TEST(SettingsReaderTest, AFailingReadKeepsTheFieldsAlreadyTaken) {
    // Gives its bytes, then fails as a disk that cannot be read.
    class BrokenDirectory : public WorkingDirectory {
      public:
        std::unique_ptr<InputFile> openForReading(const std::string& /*name*/) override {
            class File : public InputFile {
              public:
                std::size_t read(char* buffer, std::size_t size) override {
                    // Both lines, 9 bytes in all, are handed over in the first call and the second
                    // call fails. A caller with a buffer of fewer than 9 bytes would lose the
                    // remainder.
                    const std::string bytes = "3\r\n2400\r\n";
                    if (given_) {
                        // The error arises in the middle of reading, not at opening, and must
                        // still come out marked as the reader's.
                        fail("Path/File access error", "TNC.INI");
                    }
                    given_ = true;
                    return bytes.copy(buffer, size);
                }

              private:
                bool given_ = false;
            };
            return std::make_unique<File>();
        }
        std::unique_ptr<OutputFile> openForWriting(const std::string& /*name*/,
                                                   Durability /*durability*/) override {
            // The reader opens nothing for writing, so there is no file to give.
            return nullptr;
        }
    } directory;
    test::ScriptedConsole console;
    test::FakeClock clock{2024, 5, 17, 12, 30, 15, 0};
    Program program{console, clock, directory};
    try {
        readSettingsFile(program);
        // Without this the test would pass even if the failure were swallowed, as the handler
        // would simply not run.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "Path/File access error");
        EXPECT_EQ(failure.origin, FailureOrigin::SettingsReader);
    }
    // The two complete lines were taken before the failure; parity, data bits and stop bits keep
    // their defaults.
    EXPECT_EQ(fieldsOf(program.settings), (std::vector<std::string>{"3", "2400", "N", "8", "1"}));
}

// A first line longer than the bound on endless sources, then four more:
// made up as it is read, never held whole.
class LongFirstLineDirectory : public WorkingDirectory {
  public:
    explicit LongFirstLineDirectory(bool endless) : endless_(endless) {}

    std::unique_ptr<InputFile> openForReading(const std::string& /*name*/) override {
        return std::make_unique<File>(endless_);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& /*name*/,
                                               Durability /*durability*/) override {
        return nullptr;
    }

  private:
    class File : public InputFile {
      public:
        explicit File(bool endless) : endless_(endless) {}
        std::size_t read(char* buffer, std::size_t size) override {
            // The first byte is given alone, as the COM port "2"; filler makes up the rest of the
            // line.
            if (position_ == 0 && size > 0) {
                buffer[0] = '2';
                ++position_;
                return 1;
            }
            if (position_ < kLineLength) {
                // The minimum is taken in 64 bits, so a large remainder is not cut off where
                // size_t is narrower. The result is never above size, so the cast back loses
                // nothing.
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(size, kLineLength - position_));
                std::fill_n(buffer, n, 'x');
                position_ += n;
                return n;
            }
            const std::size_t at = static_cast<std::size_t>(position_ - kLineLength);
            // Copying from a position beyond the end of a string_view throws, which the min rules
            // out. Once all 17 bytes of kRest are given, the copy yields 0, which stands for the
            // end of the file.
            const std::size_t n = kRest.copy(buffer, size, std::min(at, kRest.size()));
            position_ += n;
            return n;
        }
        // Both runs see the same bytes; this answer is the only thing that differs between them.
        [[nodiscard]] bool mayBeEndless() const override { return endless_; }

      private:
        // The first line runs 1 MiB past the bound, so the bound falls inside it and the later
        // lines lie wholly behind it.
        static constexpr std::uint64_t kLineLength =
            kMaxSettingsFileBytes + (std::uint64_t{1} << 20);
        static constexpr std::string_view kRest = "\r\n1200\r\nE\r\n7\r\n0\r\n";
        bool endless_;
        std::uint64_t position_ = 0;
    };
    bool endless_;
};

// A file on the disk is read to its end however long its lines; only what
// may be endless stops at the bound, as if it ended there.
TEST(SettingsReaderTest, OnlyAnEndlessSourceStopsAtTheBound) {
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "may be endless" : "a file on the disk");
        LongFirstLineDirectory directory(endless);
        test::ScriptedConsole console;
        test::FakeClock clock{2024, 5, 17, 12, 30, 15, 0};
        Program program{console, clock, directory};
        std::optional<Failure> failure;
        try {
            readSettingsFile(program);
        } catch (const Failure& thrown) {
            failure = thrown;
        }
        // Stopped at the bound, the first line still gives "2", and asking for the second runs
        // past the end, so the other four fields stay at their defaults. The file on the disk
        // gives all five.
        if (endless) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->message, "Input past end of file");
            EXPECT_EQ(fieldsOf(program.settings),
                      (std::vector<std::string>{"2", "9600", "N", "8", "1"}));
        } else {
            // The streamed message is evaluated only when the expectation fails, that is, only
            // when there is a failure to look into.
            EXPECT_FALSE(failure.has_value()) << failure->message;
            EXPECT_EQ(fieldsOf(program.settings),
                      (std::vector<std::string>{"2", "1200", "E", "7", "0"}));
        }
    }
}

TEST(SettingsReaderTest, ArmsTheTrapOnEveryPass) {
    TestRun run;
    run.directory.files["TNC.INI"] = kWorkedExample;
    ASSERT_EQ(run.read(), nullptr);
    EXPECT_EQ(run.program.errorTrap.state(), ErrorTrap::State::Armed);

    // The pass after the setup: arming leaves the trap handling, so a failure
    // of the reader is reported.
    run.program.errorTrap.enterHandling();
    // With the file gone the second pass must fail. On the first pass the same failure would lead
    // to the setup.
    run.directory.files.clear();
    const std::unique_ptr<Failure> failure = run.read();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(run.program.errorTrap.state(), ErrorTrap::State::Handling);
    EXPECT_EQ(run.program.errorTrap.onFailure(*failure), ErrorTrap::Action::Report);
}

TEST(SettingsReaderTest, ClosesTheCommandFileBeforeOpening) {
    TestRun run;
    run.directory.files["TNC.INI"] = kWorkedExample;
    // Leaves a command file open, as a run does that returns to the settings while still writing
    // it.
    run.program.commandFile =
        run.directory.openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    run.program.commandFile->write("@ECHO OFF\r\n");
    ASSERT_EQ(run.read(), nullptr);
    EXPECT_EQ(run.program.commandFile, nullptr);
    EXPECT_EQ(run.directory.files["MORVIK.BAT"], "@ECHO OFF\r\n");
    // The count of files open at once shows the order: it would reach 2 if TNC.INI were opened
    // before the command file was closed.
    EXPECT_EQ(run.directory.mostOpenFiles, 1);
    EXPECT_EQ(run.directory.openFiles, 0);
}

// Storing the command file is no part of reading the settings: its failure
// comes before the trap is armed and is reported as it is.
TEST(SettingsReaderTest, AFailureToStoreTheCommandFileIsNotTheReaders) {
    TestRun run;
    run.directory.files["TNC.INI"] = kWorkedExample;
    // The error is planted at closing, so the reader meets it when it puts the command file away.
    // TNC.INI itself is present and sound, which leaves no other cause.
    run.directory.closeFails["MORVIK.BAT"] = FileErrorKind::NoSpace;
    run.program.commandFile =
        run.directory.openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    const std::unique_ptr<Failure> failure = run.read();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->message, "Disk full");
    EXPECT_EQ(failure->location, "MORVIK.BAT");
    EXPECT_EQ(failure->origin, FailureOrigin::Other);
    EXPECT_EQ(run.program.errorTrap.state(), ErrorTrap::State::Unarmed);
}

// ---- the writer ------------------------------------------------------------

TEST(SettingsWriterTest, WritesTheNineLinesByteForByte) {
    const std::string text = settingsFileText(settingsOf({"2", "1200", "N", "8", "1"}));
    EXPECT_EQ(text, kWorkedExample);
    EXPECT_EQ(text.size(), 344U);

    std::string slow(kWorkedExample);
    slow.replace(33, 50, "300    <=== BAUD RATE (300,1200,2400,4800,9600)\r\n");
    EXPECT_EQ(settingsFileText(settingsOf({"2", "300", "N", "8", "1"})), slow);
    EXPECT_EQ(slow.size(), 343U);
}

TEST(SettingsWriterTest, ReplacesAnOlderLongerFileWhole) {
    TestRun run;
    // Longer than the 344 bytes that replace it, so any remainder of the old file would show in
    // the comparison.
    run.directory.files["TNC.INI"] = std::string(2000, '#');
    run.program.settings = settingsOf({"2", "1200", "N", "8", "1"});
    writeSettingsFile(run.program);
    EXPECT_EQ(run.directory.files["TNC.INI"], kWorkedExample);
    // Arming belongs to the reader; writing leaves the trap as it was.
    EXPECT_EQ(run.program.errorTrap.state(), ErrorTrap::State::Unarmed);
    // Kept from run to run: on the disk before it replaces the old file.
    EXPECT_EQ(run.directory.durabilities["TNC.INI"], Durability::Flushed);
}

TEST(SettingsWriterTest, ClosesEveryOpenFileFirst) {
    TestRun run;
    run.program.commandFile =
        run.directory.openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    run.program.commandFile->write("@ECHO OFF\r\n");
    writeSettingsFile(run.program);
    EXPECT_EQ(run.program.commandFile, nullptr);
    EXPECT_EQ(run.directory.files["MORVIK.BAT"], "@ECHO OFF\r\n");
    EXPECT_EQ(run.directory.files["TNC.INI"], settingsFileText(PortSettings{}));
    // As with the reader, a count of 1 shows that the command file was closed before TNC.INI was
    // opened.
    EXPECT_EQ(run.directory.mostOpenFiles, 1);
    EXPECT_EQ(run.directory.openFiles, 0);
}

// The writer runs inside the setup: its failures are never the reader's, so
// they are reported.
TEST(SettingsWriterTest, FailuresAreThrownAtTheFileName) {
    struct Case {
        const char* name;
        // Chooses where the error is planted, at opening or at closing. It matters for the
        // message: no space at opening is told as "Too many files", at closing as "Disk full".
        bool atOpen;
        FileErrorKind kind;
        const char* message;
    };
    const Case cases[] = {
        {"a directory of that name", true, FileErrorKind::AccessDenied, "Path/File access error"},
        {"no handle left", true, FileErrorKind::NoHandles, "Too many files"},
        {"no directory entry left", true, FileErrorKind::NoSpace, "Too many files"},
        {"held by another program", true, FileErrorKind::SharingLocked, "Permission denied"},
        {"a full disk", false, FileErrorKind::NoSpace, "Disk full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run;
        (c.atOpen ? run.directory.openForWritingFails : run.directory.closeFails)["TNC.INI"] =
            c.kind;
        try {
            writeSettingsFile(run.program);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, c.message);
            EXPECT_EQ(failure.location, "TNC.INI");
            // The origin must not be the reader's, or an armed trap would answer a failed write by
            // starting the setup again.
            EXPECT_EQ(failure.origin, FailureOrigin::Other);
        }
        EXPECT_EQ(run.directory.openFiles, 0);
    }
}

// ---- both ways -------------------------------------------------------------

TEST(SettingsFileTest, ReadingWhatWasWrittenGivesTheFirstCharacters) {
    struct Case {
        std::vector<std::string> written;
        std::vector<std::string> readBack;
    };
    // The reader takes fixed widths from the start of each line, so longer values are cut: "19200"
    // comes back as "1920" and "02" as "0". Shorter ones are filled from the blanks that follow
    // the value: "300" comes back as "300 ", and an empty baud rate as four blanks.
    const Case cases[] = {
        {{"2", "1200", "N", "8", "1"}, {"2", "1200", "N", "8", "1"}},
        {{"1", "300", "E", "7", "0"}, {"1", "300 ", "E", "7", "0"}},
        {{"02", "19200", "NONE", "78", "10"}, {"0", "1920", "N", "7", "1"}},
        {{" 2", "9600 ", "n", "8", "1"}, {" ", "9600", "n", "8", "1"}},
        {{"", "", "", "", ""}, {" ", "    ", " ", " ", " "}},
    };
    for (const Case& c : cases) {
        TestRun run;
        run.program.settings = settingsOf(c.written);
        writeSettingsFile(run.program);
        // Resets the fields, so that the values compared can only have come from the file.
        run.program.settings = PortSettings{};
        ASSERT_EQ(run.read(), nullptr);
        EXPECT_EQ(fieldsOf(run.program.settings), c.readBack);
    }
}

}  // namespace
}  // namespace morvik
