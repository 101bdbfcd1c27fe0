// The serial device that morvik-send carries the DAY line over, behind small
// interfaces injected into the run so that it is tested without a device:
// a line opened and set up (SerialLine), and the devices that can be opened
// (SerialDevices). Each platform gives them in serial_line_posix and
// serial_line_win32; the conversation with the TNC goes over the same line.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "command_file/line_settings.h"
#include "failure/result.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// A device that takes no byte, or does not send what it took, for this long
// has failed.
inline constexpr std::chrono::seconds kWriteBound{2};

// A device opened and set up for sending. Closing it (the destructor) leaves
// its settings in place, drops what it still holds to send and releases it.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Hands the bytes to the device: the moment it took the last of them,
    // which is when the call that took them began (not when it returned:
    // the process may have waited for a processor meanwhile). Nothing when
    // the device took none of them by `latest`: nothing was handed over.
    // Once it has taken some, the rest goes within kWriteBound or the write
    // fails. A signal to stop ends it with a failure (stopRequested() tells).
    virtual Result<std::optional<Instant>> write(std::string_view bytes, Instant latest) = 0;
    // Waits, up to kWriteBound, until the device has sent what it was handed.
    virtual Result<void> drain() = 0;
    // What of the settings the device did not take, when it took the rest:
    // "the device reports 8,N".
    [[nodiscard]] virtual std::string settingsNote() const = 0;
    // The conversation with the TNC over the same device, once the line has
    // gone: its answer, its clock read back, the speed it answers at.
    virtual TncLine& conversation() = 0;
};

class SerialDevices {
  public:
    virtual ~SerialDevices() = default;
    // The device of the command file's COMn when none is named: the n-th
    // serial port, "/dev/ttyS1" for COM2 on POSIX, "COM2" on Windows.
    [[nodiscard]] virtual std::string portOf(int comNumber) const = 0;
    // What the device is to this program when it is no line to a TNC but
    // the program's own terminal or the system's console: "morvik-send's
    // controlling terminal", "the system console"; "" for any other device.
    virtual std::string ownTerminal(const std::string& path) = 0;
    // What can be checked without opening the device: that it exists, is a
    // serial device and that this user may read and write it.
    virtual Result<void> checkLine(const std::string& path) = 0;
    // The device opened, taken for this program alone and set up, or the
    // failure with what to do.
    virtual Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                         const LineSettings& settings) = 0;
};

}  // namespace morvik::send
