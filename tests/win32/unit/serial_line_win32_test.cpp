// The COM port's edge on Windows without a port: its names, the DCB made
// from the MODE line's settings, and the reasons given for Windows' errors.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serial/serial_line_win32.h"

namespace morvik::send {
namespace {

// Each row goes through comPortName, which must either give an upper-case name with its device
// path or give nothing at all. Rows with a null second field are the refusals.
TEST(ComPortNameTest, TheFormsWindowsUsersWriteNameTheSamePort) {
    struct Case {
        const char* device;
        const char* shown;  // nullptr: no COM port
    };
    const Case cases[] = {
        {"COM3", "COM3"},
        {"com3", "COM3"},
        {"COM3:", "COM3"},
        {R"(\\.\COM12)", "COM12"},
        {R"(\\.\com255)", "COM255"},
        {"COM256", nullptr},
        {"COM0", nullptr},
        {"COM", nullptr},
        {"COM3x", nullptr},
        {"LPT1", nullptr},
        {"/dev/ttyS0", nullptr},
        {R"(\\.\COM3:)", nullptr},
        {"", nullptr},
        {"COM03", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<ComPortName> name = comPortName(c.device);
        // A refused name leaves the optional empty, so the row ends here, before the checks below
        // dereference it.
        if (c.shown == nullptr) {
            EXPECT_FALSE(name.has_value()) << c.device;
            continue;
        }
        ASSERT_TRUE(name.has_value()) << c.device;
        EXPECT_EQ(name->shown, c.shown);
        EXPECT_EQ(name->path, L"\\\\.\\" + std::wstring(name->shown.begin(), name->shown.end()));
    }
}

TEST(LineDcbTest, TheSettingsWithoutFlowControlAndWithDtrAndRtsOn) {
    // The starting DCB holds the opposite of what is expected: flow control and the other flags
    // on, length and fBinary zero. A field that lineDcb merely passed through would therefore fail
    // below.
    DCB before{};
    before.fOutxCtsFlow = TRUE;
    before.fOutxDsrFlow = TRUE;
    before.fOutX = TRUE;
    before.fInX = TRUE;
    before.fDtrControl = DTR_CONTROL_HANDSHAKE;
    before.fRtsControl = RTS_CONTROL_HANDSHAKE;
    before.fDsrSensitivity = TRUE;
    before.fErrorChar = TRUE;
    before.fNull = TRUE;
    before.fAbortOnError = TRUE;
    struct Case {
        LineSettings settings;
        BYTE parity;
        BYTE stopBits;
    };
    // Stop bits are translated, not copied: ONESTOPBIT is 0 and TWOSTOPBITS is 2, while a raw 1
    // would mean one and a half.
    const Case cases[] = {
        {{9600, Parity::None, 8, 1}, NOPARITY, ONESTOPBIT},
        {{300, Parity::Even, 7, 2}, EVENPARITY, TWOSTOPBITS},
        {{2400, Parity::Odd, 7, 1}, ODDPARITY, ONESTOPBIT},
    };
    for (const Case& c : cases) {
        const DCB dcb = lineDcb(before, c.settings);
        const std::string name = settingsText(c.settings);
        EXPECT_EQ(dcb.DCBlength, sizeof(DCB)) << name;
        EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(c.settings.speed)) << name;
        EXPECT_EQ(dcb.ByteSize, c.settings.dataBits) << name;
        EXPECT_EQ(dcb.Parity, c.parity) << name;
        EXPECT_EQ(dcb.fParity, c.settings.parity == Parity::None ? 0U : 1U) << name;
        EXPECT_EQ(dcb.StopBits, c.stopBits) << name;
        EXPECT_EQ(dcb.fBinary, 1U) << name;
        // ORing the flags gives zero only when all four are off.
        EXPECT_EQ(dcb.fOutxCtsFlow | dcb.fOutxDsrFlow | dcb.fOutX | dcb.fInX, 0U) << name;
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE)) << name;
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE)) << name;
        EXPECT_EQ(dcb.fDsrSensitivity | dcb.fErrorChar | dcb.fNull | dcb.fAbortOnError, 0U) << name;
    }
}

// Only data bits and parity count. The zeroed DCB has speed 0 and one stop bit, yet requests for
// 9600 baud and, further down, for two stop bits bring no note.
TEST(FramingNoteTest, NamesOnlyWhatThePortReportsOtherwise) {
    DCB got{};
    got.ByteSize = 8;
    got.Parity = NOPARITY;
    EXPECT_EQ(framingNote(got, {9600, Parity::None, 8, 1}), "");
    EXPECT_EQ(framingNote(got, {9600, Parity::Even, 7, 1}), "the port reports 8,N");
    got.ByteSize = 7;
    got.Parity = ODDPARITY;
    EXPECT_EQ(framingNote(got, {9600, Parity::Odd, 7, 2}), "");
    // Only the parity differs here, but the note still gives both reported values.
    EXPECT_EQ(framingNote(got, {9600, Parity::Even, 7, 1}), "the port reports 7,O");
}

TEST(PortFailureTest, TheWindowsReasonAndWhatToDo) {
    struct Case {
        DWORD error;
        const char* reason;  // nullptr: Windows' own message and the code
        const char* remedy;
    };
    // The table keeps a pointer into this string, so it must outlive the cases.
    const std::string missing(kMissingPortRemedy);
    const char* const kBusy = "end it (a terminal program, the TNC's own software) and try again";
    const char* const kHeld =
        "the port could not send: check the cable and that no flow control holds the line (the "
        "TNC's CTS or XOFF)";
    const char* const kGone =
        "the port does not answer: check that the adapter is plugged in and its cable, then try "
        "again";
    const char* const kDriver =
        "the port's driver does not take these settings: check in Device Manager that it is a "
        "serial port with its driver installed";
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "the port does not exist", missing.c_str()},
        {ERROR_PATH_NOT_FOUND, "the port does not exist", missing.c_str()},
        {ERROR_ACCESS_DENIED, "another program is using the port", kBusy},
        {ERROR_SHARING_VIOLATION, "another program is using the port", kBusy},
        {ERROR_TIMEOUT, nullptr, kHeld},
        {ERROR_SEM_TIMEOUT, nullptr, kHeld},
        {ERROR_NOT_READY, nullptr, kGone},
        {ERROR_GEN_FAILURE, nullptr, kGone},
        {ERROR_OPERATION_ABORTED, nullptr, kGone},
        {ERROR_DEVICE_NOT_CONNECTED, nullptr, kGone},
        {ERROR_BAD_COMMAND, nullptr, kDriver},
        {ERROR_INVALID_PARAMETER, nullptr, kDriver},
        // Whatever else a port gives still says what to do.
        {ERROR_NOT_ENOUGH_MEMORY, nullptr, "check the adapter and its cable, then try again"},
    };
    for (const Case& c : cases) {
        const SendFailure failure = portFailure(c.error);
        if (c.reason != nullptr) {
            EXPECT_EQ(failure.reason, c.reason) << c.error;
        } else {
            // Windows' message text depends on the system's language, so only the ending is
            // compared, such as " (Windows error 31)" for ERROR_GEN_FAILURE.
            EXPECT_TRUE(
                failure.reason.ends_with(" (Windows error " + std::to_string(c.error) + ")"))
                << failure.reason;
            EXPECT_GT(failure.reason.size(), 20U) << failure.reason;
        }
        EXPECT_EQ(failure.remedy, c.remedy) << c.error;
    }
}

}  // namespace
}  // namespace morvik::send
