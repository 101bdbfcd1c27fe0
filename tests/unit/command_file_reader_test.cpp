/*
 * Checks that the text of MORVIK.BAT is read back strictly into a CommandOrder of port, line
 * settings and stamp, and that a refusal says which line or setting is at fault. Most cases take
 * one path: commandFile builds a good four-line file with one part swapped, readCommandText
 * returns a Result, and problemOf turns that into the message to compare. Accepted files come
 * first, then stamps, mode fields, escaping and broken layout. The last test looks at dayLine
 * alone, the bytes that carry the stamp.
 */
#include "command_file/command_file_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex.h"

namespace morvik {
namespace {

// The year the stamps are read in.
constexpr int kYear = 2026;

// What is wrong with the file, "" when it was read.
std::string problemOf(const Result<CommandOrder>& reading) {
    // The failure is asked for only when the reading has no value, so this can be called on either
    // outcome, and tests may print it without checking first.
    return reading ? std::string() : reading.failure().text();
}

// MORVIK.BAT as morvik writes it, with line 3's fields and line 4's stamp
// and port as given.
std::string commandFile(const std::string& modeLine = "MODE COM2: 1200,E,7,1 > NUL",
                        const std::string& stamp = "960307140538",
                        const std::string& redirect = " > COM2:") {
    return ": MORVIK.BAT\r\n@ECHO OFF\r\n" + modeLine + "\r\nECHO \b\b\b\b\bDAY " + stamp +
           redirect + "\r\n";
}

TEST(CommandFileReaderTest, WorkedExample) {
    const Result<CommandOrder> reading = readCommandText(commandFile(), kYear);
    // ASSERT and not EXPECT: the next check dereferences the Result, which holds no order after a
    // failure.
    ASSERT_TRUE(static_cast<bool>(reading)) << problemOf(reading);
    EXPECT_EQ(*reading, (CommandOrder{2, {1200, Parity::Even, 7, 1}, "960307140538"}));
    EXPECT_EQ(problemOf(reading), "");
}

// Between them the cases use all five speeds, the three parities in both letter cases, both data
// and stop bit counts, and ports up to 9. The speed "300 " with a blank after it is read as 300,
// whereas a blank in front is refused further down.
TEST(CommandFileReaderTest, EverySettingMorvikCanWrite) {
    struct Case {
        const char* modeLine;
        const char* redirect;
        CommandOrder order;
    };
    const Case cases[] = {
        {"MODE COM4: 9600,N,8,1 > NUL", " > COM4:", {4, {9600, Parity::None, 8, 1}, {}}},
        {"MODE COM1: 300 ,o,7,2 > NUL", " > COM1:", {1, {300, Parity::Odd, 7, 2}, {}}},
        {"MODE COM3: 300,e,8,1 > NUL", " > COM3:", {3, {300, Parity::Even, 8, 1}, {}}},
        {"MODE COM9: 2400,n,8,2 > NUL", " > COM9:", {9, {2400, Parity::None, 8, 2}, {}}},
        {"MODE COM2: 4800,O,8,1 > NUL", " > COM2:", {2, {4800, Parity::Odd, 8, 1}, {}}},
    };
    for (const Case& c : cases) {
        const Result<CommandOrder> reading =
            readCommandText(commandFile(c.modeLine, "241130094110", c.redirect), kYear);
        ASSERT_TRUE(static_cast<bool>(reading)) << c.modeLine << ": " << problemOf(reading);
        // The table leaves the stamp empty because it is the same for each case; it is filled in
        // here so that the whole order can be compared at once.
        CommandOrder expected = c.order;
        expected.stamp = "241130094110";
        EXPECT_EQ(*reading, expected) << c.modeLine;
    }
}

TEST(CommandFileReaderTest, StampsAtTheEdgesOfTheirFields) {
    // 60 seconds and hour 24 (the next day's 00:00:01) are what older
    // versions wrote; 29 February only in a leap year.
    for (const char* stamp : {"960307140560", "991231240001", "000101000000", "240229235959",
                              "001231235960", "961231240000"}) {
        const Result<CommandOrder> reading =
            readCommandText(commandFile("MODE COM2: 1200,E,7,1 > NUL", stamp, " > COM2:"), kYear);
        EXPECT_TRUE(static_cast<bool>(reading)) << stamp << ": " << problemOf(reading);
    }
    // Each of these breaks one rule: month 13 or 00, day 00 or 32, a day its month lacks, hour 25,
    // minute 60, second 61, a wrong length, or a character that is no digit. Hour 24 reaches only
    // to 24:00:01, so 240002 and 240100 are refused although 240001 is read above. The last two
    // have the right length of twelve, so a sign or a blank must be caught as such, not by
    // counting.
    for (const char* stamp : {"961307140538", "960007140538", "960300140538", "960332140538",
                              "250229120000", "960431120000", "960307250000", "960307240100",
                              "960307240002", "960307146038", "960307140561", "96030714053",
                              "9603071405380", "96030714053x", "-96030714053", "96 307140538"}) {
        const Result<CommandOrder> reading =
            readCommandText(commandFile("MODE COM2: 1200,E,7,1 > NUL", stamp, " > COM2:"), kYear);
        EXPECT_FALSE(static_cast<bool>(reading)) << stamp;
        // Only the start is compared, since the message goes on to quote the stamp, which differs
        // from case to case.
        EXPECT_TRUE(problemOf(reading).starts_with("MORVIK.BAT line 4: the stamp "))
            << problemOf(reading);
    }
}

// Two digits do not fix the century, so the year passed in decides it, and 29 February of year
// "00" makes the choice visible: 2000 is a leap year, 1900 and 2100 are not. Read in 1960 the
// stamp must be accepted, which holds for 2000 but would fail for 1900.
TEST(CommandFileReaderTest, LeapDaysInTheCenturyTheStampIsReadIn) {
    struct Case {
        int year;
        bool read;
    };
    // "00" is 2000 (a leap year) read in 2026, and 2100 (none) read in 2099.
    for (const Case& c : {Case{2026, true}, Case{2099, false}, Case{1960, true}}) {
        const Result<CommandOrder> reading =
            readCommandText(commandFile("MODE COM2: 1200,E,7,1 > NUL", "000229120000"), c.year);
        EXPECT_EQ(static_cast<bool>(reading), c.read) << c.year << ": " << problemOf(reading);
    }
}

TEST(CommandFileReaderTest, RefusesEachBadModeFieldByNameAndOrigin) {
    struct Case {
        const char* modeLine;
        const char* problem;
    };
    // An empty field has a wording of its own, without quotes. In "MODE COM: ,,, > NUL" all five
    // are empty and only the port is reported, being checked first. "MODE COM2: > NUL" is a fault
    // of form and not of empty fields: its one blank cannot both follow the colon and begin " >
    // NUL".
    const Case cases[] = {
        {"MODE COM2: 19200,E,7,1 > NUL",
         "the speed \"19200\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not 300, 1200, "
         "2400, 4800 or 9600: correct TNC.INI and run morvik again"},
        {"MODE COM2: 110,E,7,1 > NUL",
         "the speed \"110\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not 300, 1200, "
         "2400, 4800 or 9600: correct TNC.INI and run morvik again"},
        {"MODE COM2:  300,E,7,1 > NUL",
         "the speed \" 300\" (TNC.INI line 2, as written to MORVIK.BAT line 3) is not 300, 1200, "
         "2400, 4800 or 9600: correct TNC.INI and run morvik again"},
        {"MODE COM2: ,E,7,1 > NUL",
         "the speed (TNC.INI line 2, as written to MORVIK.BAT line 3) is empty, not 300, 1200, "
         "2400, 4800 or 9600: correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,M,7,1 > NUL",
         "the parity \"M\" (TNC.INI line 3, as written to MORVIK.BAT line 3) is not N, E or O: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,NE,7,1 > NUL",
         "the parity \"NE\" (TNC.INI line 3, as written to MORVIK.BAT line 3) is not N, E or O: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,,7,1 > NUL",
         "the parity (TNC.INI line 3, as written to MORVIK.BAT line 3) is empty, not N, E or O: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,6,1 > NUL",
         "data bits \"6\" (TNC.INI line 4, as written to MORVIK.BAT line 3) is not 7 or 8: correct "
         "TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,,1 > NUL",
         "data bits (TNC.INI line 4, as written to MORVIK.BAT line 3) is empty, not 7 or 8: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,7,0 > NUL",
         "stop bits \"0\" (TNC.INI line 5, as written to MORVIK.BAT line 3) is not 1 or 2: correct "
         "TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,7,1.5 > NUL",
         "stop bits \"1.5\" (TNC.INI line 5, as written to MORVIK.BAT line 3) is not 1 or 2: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,7, > NUL",
         "stop bits (TNC.INI line 5, as written to MORVIK.BAT line 3) is empty, not 1 or 2: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM: 1200,E,7,1 > NUL",
         "the COM port (TNC.INI line 1, as written to MORVIK.BAT line 3) is empty, not 1 to 9: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM0: 1200,E,7,1 > NUL",
         "the COM port \"0\" (TNC.INI line 1, as written to MORVIK.BAT line 3) is not 1 to 9: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM12: 1200,E,7,1 > NUL",
         "the COM port \"12\" (TNC.INI line 1, as written to MORVIK.BAT line 3) is not 1 to 9: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2: 1200,E,7 > NUL",
         "MORVIK.BAT line 3: expected four settings separated by commas: speed,parity,data "
         "bits,stop bits"},
        {"MODE COM2: 1200,E,7,1,1 > NUL",
         "MORVIK.BAT line 3: expected four settings separated by commas: speed,parity,data "
         "bits,stop bits"},
        {"MODE COM: ,,, > NUL",
         "the COM port (TNC.INI line 1, as written to MORVIK.BAT line 3) is empty, not 1 to 9: "
         "correct TNC.INI and run morvik again"},
        {"MODE COM2 1200,E,7,1 > NUL",
         "MORVIK.BAT line 3: expected \"MODE COMn: speed,parity,data bits,stop bits > NUL\""},
        {"MODE COM2: 1200,E,7,1",
         "MORVIK.BAT line 3: expected \"MODE COMn: speed,parity,data bits,stop "
         "bits > NUL\""},
        {"mode COM2: 1200,E,7,1 > NUL",
         "MORVIK.BAT line 3: expected \"MODE COMn: speed,parity,data bits,stop bits > NUL\""},
        {"MODE COM2: > NUL",
         "MORVIK.BAT line 3: expected \"MODE COMn: speed,parity,data bits,stop bits > NUL\""},
    };
    for (const Case& c : cases) {
        const Result<CommandOrder> reading = readCommandText(commandFile(c.modeLine), kYear);
        EXPECT_FALSE(static_cast<bool>(reading)) << c.modeLine;
        EXPECT_EQ(problemOf(reading), c.problem) << c.modeLine;
    }
}

// The quoted field comes from a file that may hold any bytes, and a raw escape sequence would act
// on a terminal that shows the message.
TEST(CommandFileReaderTest, FieldsAreShownEscapedAndCut) {
    struct Case {
        std::string modeLine;
        std::string shown;  // the field as the message quotes it
    };
    // The literal is split after \0 because "\000" would be read as one octal escape, and the
    // length 28 is given because the string would otherwise end at the NUL. The message then shows
    // \x00 followed by the two digits 00. The 30000 nines are cut to 64, with the full length in
    // brackets.
    const Case cases[] = {
        {std::string("MODE COM2: 96\0"
                     "00,E,7,1 > NUL",
                     28),
         "\"96\\x0000\""},
        {"MODE COM2: 1200,\x1b[31m,7,1 > NUL", "\"\\x1b[31m\""},
        {"MODE COM2: " + std::string(30000, '9') + ",E,7,1 > NUL",
         "\"" + std::string(64, '9') + "... (30000 bytes)\""},
    };
    for (const Case& c : cases) {
        const std::string problem = problemOf(readCommandText(commandFile(c.modeLine), kYear));
        // The blank in front and the bracket behind pin down the whole quoted field, so a longer
        // or differently cut one does not match.
        EXPECT_NE(problem.find(" " + c.shown + " (TNC.INI line "), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\0'), std::string::npos);
        EXPECT_EQ(problem.find('\x1b'), std::string::npos);
        // The limit keeps the message short however long the field was, here for 30000 bytes.
        EXPECT_LT(problem.size(), 250U);
    }
    // This stamp is twelve bytes long, so it is refused for its content, and it must be escaped
    // just as the mode fields are.
    const std::string stamp = problemOf(
        readCommandText(commandFile("MODE COM2: 1200,E,7,1 > NUL", "9603\x1b[2J0714"), kYear));
    EXPECT_EQ(stamp,
              "MORVIK.BAT line 4: the stamp \"9603\\x1b[2J0714\" is no date and time of twelve "
              "digits (YYMMDDHHMMSS)");
}

// The first fault from the top is the one reported. A line's end is judged before its text: "\n"
// alone is told about its LF, not about the missing ": MORVIK.BAT".
TEST(CommandFileReaderTest, RefusesAnyOtherFormNamingTheLine) {
    const std::string good = commandFile();
    struct Case {
        std::string bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"", "MORVIK.BAT line 1: missing; morvik writes four lines"},
        {good.substr(0, 25), "MORVIK.BAT line 3: missing; morvik writes four lines"},
        {good.substr(0, good.size() - 2), "MORVIK.BAT line 4: does not end in CR LF"},
        {good.substr(0, good.size() - 1), "MORVIK.BAT line 4: does not end in CR LF"},
        {good + "\x1a", "MORVIK.BAT line 5: morvik writes four lines, and nothing after them"},
        {good + "\r\n", "MORVIK.BAT line 5: morvik writes four lines, and nothing after them"},
        {": MORVIK.BAT\n@ECHO OFF\n",
         "MORVIK.BAT line 1: ends in LF alone, not CR LF: converted to LF line ends, for example "
         "by git or an editor: run morvik again"},
        {"\n",
         "MORVIK.BAT line 1: ends in LF alone, not CR LF: converted to LF line ends, for example "
         "by git or an editor: run morvik again"},
        {": MORVIK.BAT\r\n@ECHO OFF\n",
         "MORVIK.BAT line 2: ends in LF alone, not CR LF: converted to LF line ends, for example "
         "by git or an editor: run morvik again"},
        {": MORVIK.BAT \r\n@ECHO OFF\r\n" + good.substr(25),
         "MORVIK.BAT line 1: expected \": MORVIK.BAT\""},
        {": MORVIK.BAT\r\n@echo off\r\n" + good.substr(25),
         "MORVIK.BAT line 2: expected \"@ECHO OFF\""},
        {": MORVIK.BAT\r\r\n@ECHO OFF\r\n" + good.substr(25),
         "MORVIK.BAT line 1: expected \": MORVIK.BAT\""},
        {commandFile("MODE COM2: 1200,E,7,1 > NUL", "960307140538", " > COM3:"),
         "MORVIK.BAT line 4: expected the stamp and \" > COM2:\", the port of line 3"},
        {commandFile("MODE COM2: 1200,E,7,1 > NUL", "960307140538", " > COM2: "),
         "MORVIK.BAT line 4: expected the stamp and \" > COM2:\", the port of line 3"},
        {commandFile("MODE COM2: 1200,E,7,1 > NUL", "960307140538", " > NUL"),
         "MORVIK.BAT line 4: expected the stamp and \" > COM2:\", the port of line 3"},
        {good.substr(0, 54) + "ECHO \b\b\b\bDAY 960307140538 > COM2:\r\n",
         R"(MORVIK.BAT line 4: expected "ECHO ", five backspaces and "DAY ")"},
        {good.substr(0, 54) + "ECHO \b\b\b\b\bday 960307140538 > COM2:\r\n",
         R"(MORVIK.BAT line 4: expected "ECHO ", five backspaces and "DAY ")"},
    };
    for (const Case& c : cases) {
        const Result<CommandOrder> reading = readCommandText(c.bytes, kYear);
        // Shown as hex, because the cases differ in line ends and backspaces that would not be
        // visible in the output.
        EXPECT_FALSE(static_cast<bool>(reading)) << test::hexOf(c.bytes);
        EXPECT_EQ(problemOf(reading), c.problem) << test::hexOf(c.bytes);
    }
}

TEST(DayLineTest, BackspacesDayStampCarriageReturnLineFeed) {
    // Five backspaces, "DAY", a blank, twelve digits, CR and LF make 23 bytes.
    EXPECT_EQ(test::hexOf(dayLine("960307140538")),
              "0808080808444159203936303330373134303533380d0a");
    // The CR stands at index 21, so the constant must be 22: it counts the CR itself but not the
    // LF after it.
    EXPECT_EQ(dayLine("960307140538").find('\r') + 1, kCharactersToCarriageReturn);
}

}  // namespace
}  // namespace morvik
