/*
 * Takes clock log entries through their text form and back, then reads a log with damaged lines.
 * clockLogLine writes one entry, withEntry adds one to a log's text and readClockLog turns the
 * text into entries and notes. The first test needs all three to agree on the format; the second
 * pins the note for each kind of damage and shows that a bad line does not cost its neighbours.
 */
#include "tnc/tnc_clock_log.h"

#include <gtest/gtest.h>

#include <string>

namespace morvik::send {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Sync = ClockLogEntry::Sync;

LogTime at(int day, milliseconds time) {
    return sys_days(year(2027) / 1 / day) + time;
}

TEST(TncClockLogTest, EachEntryIsOneLineThatReadsBackAsItWas) {
    // These cover the awkward values: missing offsets, one of more than a day, a bound of zero,
    // and device names with blanks or backslashes. A name with blanks can be read back because the
    // device is the last field and takes the rest of the line.
    const ClockLogEntry entries[] = {
        {at(2, 3h + 10min + 7412ms), 9600, Sync::Synchronized, ClockOffset{-4213ms, 31ms}, true,
         ClockOffset{4ms, 24ms}, "/dev/ttyUSB0"},
        {at(3, 23h + 59min + 59999ms), 1200, Sync::NotSynchronized, std::nullopt, false,
         std::nullopt, "/dev/serial/by-id/usb-FTDI a b"},
        {at(31, 0ms), 300, Sync::Unknown, ClockOffset{86400999ms, 400ms}, true, std::nullopt,
         "COM1"},
        {at(4, 1ms), 4800, Sync::Synchronized, ClockOffset{-3ms, 0ms}, true,
         ClockOffset{-1005ms, 5ms}, "\\\\.\\COM12"},
    };
    EXPECT_EQ(clockLogLine(entries[0]),
              "2027-01-02 03:10:07.412 9600 synced -4.213 0.031 set 0.004 0.024 /dev/ttyUSB0\r\n");
    EXPECT_EQ(clockLogLine(entries[1]),
              "2027-01-03 23:59:59.999 1200 unsynced - - measured - - "
              "/dev/serial/by-id/usb-FTDI a b\r\n");
    // An offset of -3 ms has no whole seconds to carry its sign, yet must be written as -0.003.
    EXPECT_EQ(clockLogLine(entries[3]).substr(0, 57),
              "2027-01-04 00:00:00.001 4800 synced -0.003 0.000 set -1.0");
    std::string text;
    for (const ClockLogEntry& entry : entries) {
        // The first call gets an empty text and also writes the comment lines at the head of the
        // log.
        text = withEntry(text, entry);
    }
    EXPECT_TRUE(text.starts_with("# morvik-send's measurements of the TNC's clock"));
    // The first line feed must belong to the CR LF in front of the second comment line; a bare
    // line feed after the first line would be found earlier.
    EXPECT_EQ(text.find('\n') + 1, text.find("\r\n# ") + 2) << "CR LF line ends";
    const ClockLog log = readClockLog(text);
    EXPECT_TRUE(log.notes.empty());
    ASSERT_EQ(log.entries.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.entries[i], entries[i]) << i;
    }
}

TEST(TncClockLogTest, ADamagedLineIsSkippedWithANote) {
    const std::string good =
        "2027-01-02 03:10:07.412 9600 synced -4.213 0.031 set 0.004 0.024 COM1";
    const std::string text = "# comment\r\n" + good + "\r\n" +
                             "2027-01-02 03:10\r\n"                                          // 3
                             "2027-02-30 03:10:07.412 9600 synced - - set - - COM1\r\n"      // 4
                             "2027-01-02 03:10:07.412 fast synced - - set - - COM1\r\n"      // 5
                             "2027-01-02 03:10:07.412 9600 maybe - - set - - COM1\r\n"       // 6
                             "2027-01-02 03:10:07.412 9600 synced 1.2.3 0 set - - COM1\r\n"  // 7
                             "2027-01-02 03:10:07.412 9600 synced - - sent - - COM1\r\n"     // 8
                             "2027-01-02 03:10:07.412 9600 synced - - set 1 -0.5 COM1\r\n"   // 9
                             "2027-01-02 03:10:07.412 9600 synced - - set - -\r\n"           // 10
                             "\r\n" +
                             good + "\n" + good.substr(0, 40);  // 12, 13: cut short
    const ClockLog log = readClockLog(text);
    // The good lines are 2 and 12; the second ends in a bare line feed, which is accepted too.
    EXPECT_EQ(log.entries.size(), 2U);
    const std::vector<std::string> notes = {
        "TNCCLOCK.LOG line 3 skipped: no date and time in UTC",
        "TNCCLOCK.LOG line 4 skipped: no date and time in UTC",
        "TNCCLOCK.LOG line 5 skipped: no speed",
        "TNCCLOCK.LOG line 6 skipped: no state of the PC clock",
        "TNCCLOCK.LOG line 7 skipped: no offset before",
        "TNCCLOCK.LOG line 8 skipped: neither set nor measured",
        "TNCCLOCK.LOG line 9 skipped: no offset after",
        "TNCCLOCK.LOG line 10 skipped: no device",
        "TNCCLOCK.LOG line 13 skipped: no offset before",
    };
    EXPECT_EQ(log.notes, notes);
    // An entry added after a line cut short starts a line of its own.
    const std::string added = withEntry(text, log.entries[0]);
    // The old text stays as it was, damage included, so adding an entry loses nothing that someone
    // may still want to read.
    EXPECT_EQ(added.substr(0, text.size()), text);
    EXPECT_EQ(added.substr(text.size()), "\r\n" + good + "\r\n");
}

}  // namespace
}  // namespace morvik::send
