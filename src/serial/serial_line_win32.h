// A COM port on Windows, opened and set up as the MODE line says.
//
//   Result<std::unique_ptr<Win32SerialLine>> port = openComPort("COM3", settings, stop);
//   if (!port) {
//       report(port.failure().text());  // "the port does not exist: check Device Manager ..."
//   }
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/serial_line.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// "COM3", "com3:" and "\\.\COM12" name the port COMn: its name as shown
// ("COM12") and the path CreateFileW takes ("\\.\COM12"). Nothing for any
// other name.
struct ComPortName {
    std::string shown;
    std::wstring path;
};
std::optional<ComPortName> comPortName(std::string_view device);

// The settings as a DCB takes them: binary, the MODE line's speed, parity,
// data and stop bits, no flow control of either kind, DTR and RTS on (as
// MODE leaves them when it is not told otherwise), no character replaced.
DCB lineDcb(DCB dcb, const LineSettings& settings);

// What of the settings a port that took the speed and the stop bits reports
// otherwise, as "the port reports 8,N"; "" when it reports them all.
std::string framingNote(const DCB& got, const LineSettings& settings);

// What to do about a port that Windows does not know: find its number, and
// name it for one run or for every later one.
inline constexpr std::string_view kMissingPortRemedy =
    "check Device Manager (Ports (COM & LPT)) for the port's number and that the adapter is "
    "plugged in; name that port with SETCLOCK COM7, or for every later window with setx "
    "MORVIK_COMn COM7, n the port of TNC.INI";

// The Windows reason for a failure of the port and what to do about it.
SendFailure portFailure(DWORD error);

// What came in by a deadline.
struct PortRead {
    std::string bytes;     // empty when the deadline passed first
    bool stopped = false;  // the stop event ended the wait
};

// An open port. Its reads and writes are overlapped, each bounded by the
// port's timeouts and by a wait of its own, and they end early when the
// stop event is set. Closing it leaves its settings in place and drops what
// it still holds to send.
class Win32SerialLine final : public SerialLine {
  public:
    Win32SerialLine(HANDLE port, LineSettings settings, std::string note, HANDLE stop);
    ~Win32SerialLine() override;
    Win32SerialLine(const Win32SerialLine&) = delete;
    Win32SerialLine& operator=(const Win32SerialLine&) = delete;

    // Starts the write and returns once the port has the bytes: the moment
    // the write started; nothing, with nothing handed over, when `latest`
    // has passed.
    Result<std::optional<Instant>> write(std::string_view bytes, Instant latest) override;
    // Waits, up to kWriteBound beyond the line's time, until the write has
    // ended and the port has sent everything; a stop ends the wait.
    Result<void> drain() override;
    [[nodiscard]] std::string settingsNote() const override { return note_; }
    TncLine& conversation() override;

    // Returns as soon as some bytes have come, or when the wait ends with
    // none: at the deadline, or when the stop event is set.
    Result<PortRead> read(std::chrono::milliseconds wait);
    // Both directions to another speed.
    Result<void> setSpeed(int baud);
    // Drops what the port received and was not read.
    void discardInput();
    // Whether the stop event is set.
    [[nodiscard]] bool stopped() const;

  private:
    // The longest wait for a write of this many characters at this speed.
    [[nodiscard]] DWORD writeBound(std::size_t characters) const;
    // Waits for the overlapped operation: its byte count, or nothing when it
    // was cancelled because the stop event was set. `transferred`: what it
    // moved, on every outcome.
    Result<std::optional<DWORD>> finish(OVERLAPPED& operation, DWORD bound, std::string_view what,
                                        DWORD& transferred);

    HANDLE port_;
    LineSettings settings_;
    std::string note_;
    HANDLE stop_;  // the caller's, may be null
    OVERLAPPED writing_{};
    std::string pending_;  // the bytes of a write not yet finished
    bool writePending_ = false;
    bool drained_ = false;
    std::unique_ptr<TncLine> conversation_;
};

// What can be told without opening the port: that the name is a COM port's
// and that Windows knows of no port by that name (a port that Windows names
// may still be missing or in use: opening it tells).
Result<void> checkComPort(std::string_view device);

// Opens the port for this program alone, sets it up as the settings say,
// with timeouts that let no read or write hang, and reads the settings
// back. The stop event (may be null) ends its waits early.
Result<std::unique_ptr<Win32SerialLine>> openComPort(std::string_view device,
                                                     const LineSettings& settings, HANDLE stop);

}  // namespace morvik::send
