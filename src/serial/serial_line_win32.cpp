/*
 * Turns a COM port name into an open overlapped port and carries the line's bytes over it.
 * openComPort parses the name, applies the DCB and timeouts, reads them back and hands the port to
 * a Win32SerialLine, which closes it. Sending takes two steps: write starts one overlapped
 * operation on a kept copy of the bytes, and drain waits for it and then flushes, so drain comes
 * before the next write. Both drain and read wait through finish, which has ended the operation by
 * the time it returns. The stop handle may be null; it is watched in these waits but not closed
 * here.
 */
#include "serial/serial_line_win32.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "serial/tnc_line_win32.h"
#include "serial/windows_reason_win32.h"

namespace morvik::send {

namespace {

// Every wait of the port is bounded by this beyond the line's own time.
constexpr DWORD kSlackMilliseconds = 2000;

// The wait, in milliseconds, that the port's write timeouts allow: the
// characters' time on the line twice over, and the slack.
DWORD perCharacterMilliseconds(const LineSettings& settings) {
    // The sum rounds up, so a fast line still gets at least 1 ms. With 10 bits per character, 1200
    // baud gives (20000 + 1199) / 1200 = 17 ms and 9600 baud gives 3 ms. The speed is the divisor
    // and must be above 0.
    return static_cast<DWORD>((2 * 1000 * bitsPerCharacter(settings) + settings.speed - 1) /
                              settings.speed);
}

COMMTIMEOUTS portTimeouts(const LineSettings& settings) {
    COMMTIMEOUTS timeouts{};
    // A read returns at once with what has come; read() sets its own wait.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // Both totals must stay 0: only together with MAXDWORD above do they make a read return at
    // once, even with nothing received.
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    // Windows multiplies this by the bytes of the write and adds the constant: 80 characters at 17
    // ms each may take 1360 + 2000 = 3360 ms.
    timeouts.WriteTotalTimeoutMultiplier = perCharacterMilliseconds(settings);
    timeouts.WriteTotalTimeoutConstant = kSlackMilliseconds;
    return timeouts;
}

// How often a read looks at the input queue, in milliseconds.
constexpr ULONGLONG kQueueLook = 5;

}  // namespace

std::optional<ComPortName> comPortName(std::string_view device) {
    std::string_view rest = device;
    if (rest.starts_with(R"(\\.\)")) {
        rest.remove_prefix(4);
    }
    // The sizes are equal only when no prefix was taken off, so "COM3:" loses its colon, while
    // "\\.\COM3:" keeps it and is refused below.
    if (rest.ends_with(':') && device.size() == rest.size()) {
        rest.remove_suffix(1);
    }
    auto upper = [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    // Four to six characters leave one to three digits, which keeps std::stoi below within range.
    // A leading 0 is refused, so COM0 and COM03 are no names here.
    if (rest.size() < 4 || rest.size() > 6 || upper(rest[0]) != 'C' || upper(rest[1]) != 'O' ||
        upper(rest[2]) != 'M' || rest[3] == '0') {
        return std::nullopt;
    }
    std::string shown = "COM";
    for (const char digit : rest.substr(3)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        shown += digit;
    }
    if (std::stoi(shown.substr(3)) > 255) {
        return std::nullopt;
    }
    // The \\.\ form reaches every port; COM1 to COM9 alone would not need it.
    return ComPortName{shown, L"\\\\.\\" + std::wstring(shown.begin(), shown.end())};
}

// Starts from the DCB the port reported, so fields not set here, such as the XON and XOFF
// characters, keep the driver's values.
DCB lineDcb(DCB dcb, const LineSettings& settings) {
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = static_cast<DWORD>(settings.speed);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = settings.parity == Parity::Even  ? EVENPARITY
                 : settings.parity == Parity::Odd ? ODDPARITY
                                                  : NOPARITY;
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // Windows supports binary mode only, so this must be TRUE.
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity == Parity::None ? FALSE : TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    // DTR, and RTS below, are raised and held rather than used for handshaking; output waits for
    // neither CTS nor DSR.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // With TRUE, a single framing or parity error would end reads and writes until ClearCommError
    // is called.
    dcb.fAbortOnError = FALSE;
    return dcb;
}

// A difference here becomes a note and does not stop the opening. Parity other than even or odd
// counts as none.
std::string framingNote(const DCB& got, const LineSettings& settings) {
    const Parity parity = got.Parity == EVENPARITY  ? Parity::Even
                          : got.Parity == ODDPARITY ? Parity::Odd
                                                    : Parity::None;
    if (got.ByteSize == settings.dataBits && parity == settings.parity) {
        return {};
    }
    const char* const shown = parity == Parity::Even ? "E" : parity == Parity::Odd ? "O" : "N";
    return "the port reports " + std::to_string(got.ByteSize) + "," + shown;
}

// Takes the error code as a value, so callers must fetch GetLastError before another call can
// replace it.
SendFailure portFailure(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return {"the port does not exist", std::string(kMissingPortRemedy)};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return {"another program is using the port",
                    "end it (a terminal program, the TNC's own software) and try again"};
        // The port's own write timeout: the line held, or the cable open.
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
            return {windowsReason(error),
                    "the port could not send: check the cable and that no flow control holds "
                    "the line (the TNC's CTS or XOFF)"};
        // A USB adapter unplugged, or a port that stopped answering.
        case ERROR_NOT_READY:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_OPERATION_ABORTED:
            return {windowsReason(error),
                    "the port does not answer: check that the adapter is plugged in and its "
                    "cable, then try again"};
        case ERROR_BAD_COMMAND:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NOT_SUPPORTED:
            return {windowsReason(error),
                    "the port's driver does not take these settings: check in Device Manager "
                    "that it is a serial port with its driver installed"};
        default:
            return {windowsReason(error), "check the adapter and its cable, then try again"};
    }
}

namespace {

// A failure before any byte went.
SendFailure nothingSent(SendFailure failure) {
    failure.remedy += "; nothing sent";
    return failure;
}

}  // namespace

Win32SerialLine::Win32SerialLine(HANDLE port, LineSettings settings, std::string note, HANDLE stop)
    : port_(port), settings_(settings), note_(std::move(note)), stop_(stop) {
    // Manual reset, so the event stays signaled after a wait has seen the write complete; write
    // resets it before each use.
    writing_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Win32SerialLine::~Win32SerialLine() {
    // The conversation was made from this line, so it goes while the port and events still exist.
    conversation_.reset();
    if (!drained_) {
        ::PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR);
    }
    // The driver may use writing_ and pending_ until the operation has ended, so it is cancelled
    // and then waited for before either member is destroyed.
    if (writePending_) {
        ::CancelIoEx(port_, &writing_);
        DWORD count = 0;
        ::GetOverlappedResult(port_, &writing_, &count, TRUE);
    }
    if (writing_.hEvent != nullptr) {
        ::CloseHandle(writing_.hEvent);
    }
    ::CloseHandle(port_);
}

bool Win32SerialLine::stopped() const {
    // A wait of 0 only looks. It would use up an auto-reset event, so later calls see the same
    // stop only when the event is manual-reset.
    return stop_ != nullptr && ::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0;
}

TncLine& Win32SerialLine::conversation() {
    if (!conversation_) {
        conversation_ = makeTncLine(*this);
    }
    return *conversation_;
}

// Uses the speed at the moment of the call, so setSpeed between write and drain would change the
// bound of a write already under way.
DWORD Win32SerialLine::writeBound(std::size_t characters) const {
    return static_cast<DWORD>(characters) * perCharacterMilliseconds(settings_) +
           static_cast<DWORD>(std::chrono::milliseconds(kWriteBound).count());
}

// Three results: a count when the operation completed, an empty optional when a stop came, a
// failure otherwise. `transferred` is set apart from these, so that drain can tell a partial write
// from one that never began.
Result<std::optional<DWORD>> Win32SerialLine::finish(OVERLAPPED& operation, DWORD bound,
                                                     std::string_view what, DWORD& transferred) {
    // When both are signaled the lower index is reported, so an operation already complete wins
    // over a stop.
    const std::array<HANDLE, 2> events{operation.hEvent, stop_};
    // A null handle in the list would make the wait fail, so without a stop only the first is
    // passed.
    const DWORD count = stop_ != nullptr ? 2 : 1;
    const DWORD woke = ::WaitForMultipleObjects(count, events.data(), FALSE, bound);
    transferred = 0;
    if (woke == WAIT_OBJECT_0) {
        if (::GetOverlappedResult(port_, &operation, &transferred, FALSE) == 0) {
            return portFailure(::GetLastError());
        }
        return std::optional<DWORD>(transferred);
    }
    ::CancelIoEx(port_, &operation);
    // Cancelling only asks for an end. The TRUE waits until the driver has let go of the
    // OVERLAPPED and its buffer, which for a read are on the caller's stack.
    const bool ended = ::GetOverlappedResult(port_, &operation, &transferred, TRUE) != 0;
    if (woke == WAIT_OBJECT_0 + 1) {
        return std::optional<DWORD>();
    }
    // The operation completed between the end of the wait and the cancel, so its count stands and
    // this is no timeout.
    if (ended) {
        return std::optional<DWORD>(transferred);
    }
    return SendFailure{
        "the port did not " + std::string(what) + " within " + std::to_string(bound / 1000) + " s",
        "check the cable and that no flow control holds the line (the TNC's CTS or XOFF)"};
}

// Only starts the transfer; errors that come later show in drain. An empty optional means that
// `latest` had passed and nothing was handed over.
Result<std::optional<Instant>> Win32SerialLine::write(std::string_view bytes, Instant latest) {
    if (stopped()) {
        return SendFailure{"stopped", {}};
    }
    // The port has the bytes once WriteFile has started on them.
    const Instant handedOver = std::chrono::system_clock::now();
    if (handedOver > latest) {
        return std::optional<Instant>();
    }
    // The port reads the bytes after this call returns, so they are copied to a member that
    // outlives the caller's view.
    pending_.assign(bytes);
    writing_.Offset = 0;
    writing_.OffsetHigh = 0;
    ::ResetEvent(writing_.hEvent);
    // Cleared before the attempt, so that the destructor purges the output unless a later drain
    // succeeds.
    drained_ = false;
    if (::WriteFile(port_, pending_.data(), static_cast<DWORD>(pending_.size()), nullptr,
                    &writing_) == 0 &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return nothingSent(portFailure(::GetLastError()));
    }
    // Set even when WriteFile completed at once: the event is signaled then too, and drain
    // collects the count the same way.
    writePending_ = true;
    return std::optional<Instant>(handedOver);
}

Result<void> Win32SerialLine::drain() {
    if (writePending_) {
        DWORD went = 0;
        Result<std::optional<DWORD>> done =
            finish(writing_, writeBound(pending_.size()), "send", went);
        // Whatever the result, finish has ended the operation, so the destructor has nothing to
        // cancel.
        writePending_ = false;
        if (!done) {
            // Whether any of the line went decides what the TNC may have had.
            SendFailure failure = done.failure();
            if (went == 0) {
                return nothingSent(failure);
            }
            failure.remedy += "; " + std::to_string(went) + " of " +
                              std::to_string(pending_.size()) + " characters went";
            return failure;
        }
        if (!*done) {
            return SendFailure{"stopped", {}};
        }
        // A write can end without an error and still be short, for example when the port's write
        // timeout runs out.
        if (**done != pending_.size()) {
            SendFailure failure{"the port took only " + std::to_string(**done) + " of " +
                                    std::to_string(pending_.size()) + " characters",
                                "check the adapter, the cable and that no flow control holds "
                                "the line"};
            return **done == 0 ? nothingSent(failure) : failure;
        }
    }
    // The completed write may still sit in the driver's buffer; the flush waits until it has been
    // transmitted.
    if (::FlushFileBuffers(port_) == 0) {
        return portFailure(::GetLastError());
    }
    drained_ = true;
    return {};
}

// The input queue is looked at every few milliseconds: a read that waits
// for the first byte through the port's own timeouts is not kept to them by
// every driver (wine's serial layer lets it wait past its total timeout).
Result<PortRead> Win32SerialLine::read(std::chrono::milliseconds wait) {
    // A negative wait counts as 0, and the queue is still looked at once.
    const ULONGLONG end =
        ::GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(wait.count(), 0));
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (::ClearCommError(port_, &errors, &status) == 0) {
            return portFailure(::GetLastError());
        }
        if (status.cbInQue > 0) {
            break;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) {
            // Time running out is no failure: the result has no bytes and its stop flag is false.
            return PortRead{};
        }
        // The last pause is cut to the time left: with 3 ms to go it is 3, not 5.
        const auto pause = static_cast<DWORD>(std::min<ULONGLONG>(end - now, kQueueLook));
        // The wait on the stop event doubles as the pause, so a stop ends it early. Without one it
        // sleeps, and the comma expression gives false.
        if (stop_ != nullptr ? ::WaitForSingleObject(stop_, pause) == WAIT_OBJECT_0
                             : (::Sleep(pause), false)) {
            return PortRead{{}, true};
        }
    }
    // The port's timeouts make the read return at once with what has come.
    OVERLAPPED reading{};
    // A read has its own OVERLAPPED and event, apart from writing_, so it does not disturb a write
    // still pending.
    reading.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (reading.hEvent == nullptr) {
        return portFailure(::GetLastError());
    }
    // One call returns at most 512 bytes; the rest stays queued for the next.
    std::array<char, 512> buffer{};
    Result<std::optional<DWORD>> done = std::optional<DWORD>(0);
    if (::ReadFile(port_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &reading) ==
            0 &&
        ::GetLastError() != ERROR_IO_PENDING) {
        done = portFailure(::GetLastError());
    } else {
        DWORD got = 0;
        done = finish(reading, kSlackMilliseconds, "answer", got);
    }
    ::CloseHandle(reading.hEvent);
    if (!done) {
        return done.failure();
    }
    if (!*done) {
        return PortRead{{}, true};
    }
    return PortRead{std::string(buffer.data(), **done), false};
}

Result<void> Win32SerialLine::setSpeed(int baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    LineSettings settings = settings_;
    settings.speed = baud;
    if (::GetCommState(port_, &dcb) == 0) {
        return portFailure(::GetLastError());
    }
    DCB wanted = lineDcb(dcb, settings);
    // The write timeout depends on the speed, so it is worked out anew: at 10 bits per character,
    // going from 9600 to 1200 baud raises it from 3 to 17 ms a character.
    COMMTIMEOUTS timeouts = portTimeouts(settings);
    if (::SetCommState(port_, &wanted) == 0 || ::SetCommTimeouts(port_, &timeouts) == 0) {
        return portFailure(::GetLastError());
    }
    // Kept only once the port took both settings, since writeBound reckons with them.
    settings_ = settings;
    return {};
}

void Win32SerialLine::discardInput() {
    ::PurgeComm(port_, PURGE_RXCLEAR);
}

Result<void> checkComPort(std::string_view device) {
    const std::optional<ComPortName> name = comPortName(device);
    if (!name) {
        return SendFailure{"not the name of a COM port", R"(name one such as COM3 or \\.\COM12)"};
    }
    const std::wstring shown(name->shown.begin(), name->shown.end());
    std::array<wchar_t, 1024> target{};
    // Asks for the plain name, as QueryDosDevice expects, without opening the port. Only "not
    // found" refuses it; other errors are left for openComPort to meet.
    if (::QueryDosDeviceW(shown.c_str(), target.data(), static_cast<DWORD>(target.size())) == 0 &&
        ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        return portFailure(ERROR_FILE_NOT_FOUND);
    }
    return {};
}

Result<std::unique_ptr<Win32SerialLine>> openComPort(std::string_view device,
                                                     const LineSettings& settings, HANDLE stop) {
    const std::optional<ComPortName> name = comPortName(device);
    if (!name) {
        return SendFailure{"not the name of a COM port", R"(name one such as COM3 or \\.\COM12)"};
    }
    // No sharing: Windows gives a COM port to one program at a time.
    HANDLE port = ::CreateFileW(name->path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return portFailure(::GetLastError());
    }
    // The failure is built before the handle is closed, so CloseHandle cannot change the error it
    // reports.
    auto fail = [&](SendFailure failure) {
        ::CloseHandle(port);
        return failure;
    };
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    // Other character devices can pass the type check; GetCommState succeeds only for a device
    // that has serial settings.
    if (::GetFileType(port) != FILE_TYPE_CHAR || ::GetCommState(port, &dcb) == 0) {
        return fail({"not a serial port", "name one such as COM3"});
    }
    DCB wanted = lineDcb(dcb, settings);
    COMMTIMEOUTS timeouts = portTimeouts(settings);
    if (::SetCommState(port, &wanted) == 0 || ::SetCommTimeouts(port, &timeouts) == 0) {
        return fail(portFailure(::GetLastError()));
    }
    // What was left in the port from before does not go out, nor is it read
    // as the TNC's answer.
    ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // A driver may accept settings without applying them, so they are read back. A different speed
    // or number of stop bits refuses the port, while data bits and parity only end up in the note.
    DCB got{};
    got.DCBlength = sizeof(DCB);
    if (::GetCommState(port, &got) == 0) {
        return fail(portFailure(::GetLastError()));
    }
    if (got.BaudRate != wanted.BaudRate || got.StopBits != wanted.StopBits) {
        return fail(
            {"the port does not take " + settingsText(settings), "check that it is a serial port"});
    }
    return std::make_unique<Win32SerialLine>(port, settings, framingNote(got, settings), stop);
}

}  // namespace morvik::send
