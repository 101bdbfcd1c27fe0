/*
 * Checks how MORVIK.BAT is made: commandFileText lays out the four lines from the settings and the
 * stamp, checkSettingsAreSafe refuses settings that the command interpreter would act on, and
 * writeCommandFile joins both with the console and the directory. The first tests call the two
 * helpers directly; the later ones run the whole step on a Program built from test doubles. The
 * file stays open in the Program afterwards, and its new content appears only once it is closed.
 */
#include "command_file/command_file_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/failure.h"
#include "support/fake_clock.h"
#include "support/memory_directory.h"
#include "support/scripted_console.h"

namespace morvik {
namespace {

TEST(CommandFileTextTest, WorkedExampleByteForByte) {
    const PortSettings settings{"2", "1200", "E", "7", "1"};
    const std::string text = commandFileText(settings, "960307140538");
    EXPECT_EQ(text,
              ": MORVIK.BAT\r\n"
              "@ECHO OFF\r\n"
              "MODE COM2: 1200,E,7,1 > NUL\r\n"
              "ECHO \b\b\b\b\bDAY 960307140538 > COM2:\r\n");
    // 14 + 11 + 29 + 36 bytes, the CR LF of each line included.
    EXPECT_EQ(text.size(), 90U);
}

TEST(CommandFileTextTest, SettingsCopiedExactlyAsHeld) {
    struct Case {
        PortSettings settings;
        const char* line3;
        const char* line4Tail;
    };
    // Nothing is trimmed or corrected: "300 " keeps its blank, and five empty settings still give
    // a line with its colon and commas.
    const Case cases[] = {
        {PortSettings{}, "MODE COM4: 9600,N,8,1 > NUL", "DAY 960307140538 > COM4:"},
        {{"2", "300 ", "E", "7", "1"}, "MODE COM2: 300 ,E,7,1 > NUL", " > COM2:"},
        {{"2", "300", "E", "7", "1"}, "MODE COM2: 300,E,7,1 > NUL", " > COM2:"},
        {{"", "", "", "", ""}, "MODE COM: ,,, > NUL", " > COM:"},
        {{"1", "9600", "n", "8", "1"}, "MODE COM1: 9600,n,8,1 > NUL", " > COM1:"},
    };
    for (const Case& c : cases) {
        const std::string text = commandFileText(c.settings, "960307140538");
        EXPECT_NE(text.find(std::string("\r\n") + c.line3 + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(c.line4Tail) + "\r\n"), std::string::npos) << text;
    }
}

TEST(CommandFileSafetyTest, RefusesInterpreterSyntaxAndControlBytesInEveryField) {
    const char* const fieldNames[] = {"COM port", "baud rate", "parity", "data bits", "stop bits"};
    // The NUL is built with a length, since "\0" as a plain literal would give an empty string,
    // which is accepted.
    const std::string unsafe[] = {
        "<",    ">",    "|", "&", "^", "%", "\"", "\r", "\n", "\x1a", std::string(1, '\0'),
        "\x7f", "96&00"};
    for (int field = 0; field < 5; ++field) {
        for (const std::string& bad : unsafe) {
            PortSettings s;
            // The pointers follow the order of fieldNames, so one index picks both the setting to
            // spoil and the name expected in the message. The other four settings keep their
            // defaults.
            std::string* fields[] = {&s.comPort, &s.baudRate, &s.parity, &s.dataBits, &s.stopBits};
            *fields[field] = bad;
            try {
                checkSettingsAreSafe(s);
                ADD_FAILURE() << "accepted " << field << " " << bad;
            } catch (const Failure& f) {
                EXPECT_EQ(f.message,
                          std::string("Unsafe character, correct the ") + fieldNames[field]);
                EXPECT_EQ(f.location, "TNC.INI");
            }
        }
    }
    // Empty settings, blanks and lower case are no syntax.
    EXPECT_NO_THROW(checkSettingsAreSafe(PortSettings{"", "300 ", "n", " ", ""}));
}

// The Program is declared last because members are built in order and it is made from the three
// before it.
struct CommandFileRun : ::testing::Test {
    test::ScriptedConsole console;
    test::FakeClock clock{1996, 3, 7, 14, 5, 37, 20};
    test::MemoryDirectory directory;
    Program program{console, clock, directory};
};

TEST_F(CommandFileRun, ShowsCommandAndLeavesFileOpenUntilClosed) {
    program.clockStamp = "960307140538";
    // The old content is longer than the 90 new bytes, so any remainder of it would show after the
    // close.
    directory.files["MORVIK.BAT"] = std::string(500, 'x');
    writeCommandFile(program);
    EXPECT_EQ(console.transcript, "Sending Command:  DAY 960307140538\r\n\r\n");
    // ASSERT, because the pointer is used below.
    ASSERT_NE(program.commandFile, nullptr);
    EXPECT_EQ(directory.files["MORVIK.BAT"].size(), 500U);
    program.commandFile->close();
    EXPECT_EQ(directory.files["MORVIK.BAT"], commandFileText(PortSettings{}, "960307140538"));
    // Written anew by every run, it need not wait for the disk.
    EXPECT_EQ(directory.durabilities["MORVIK.BAT"], Durability::LeftToTheSystem);
}

TEST_F(CommandFileRun, UnsafeSettingWritesNothing) {
    directory.files["MORVIK.BAT"] = "old";
    program.settings.baudRate = "9600 > X";
    // The ">" must be found before anything is shown or opened: the transcript stays empty, no
    // file is held and the old content remains.
    EXPECT_THROW(writeCommandFile(program), Failure);
    EXPECT_EQ(program.commandFile, nullptr);
    EXPECT_EQ(console.transcript, "");
    EXPECT_EQ(directory.files["MORVIK.BAT"], "old");
}

}  // namespace
}  // namespace morvik
