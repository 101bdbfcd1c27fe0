// The system for morvik-send on Windows: the file, the environment, the
// system clock with the time zone Windows is set to, the wait for the
// moment, and the COM port.
#include <windows.h>

#include <array>
#include <cstdint>

#include "clock/system_time_win32.h"
#include "command_file/command_file_format.h"
#include "send/moment_wait_win32.h"
#include "send/send_system.h"
#include "send/stop_request_win32.h"
#include "send/time_service_win32.h"
#include "serial/serial_line_win32.h"
#include "serial/windows_reason_win32.h"
#include "settings/settings_file_name.h"

namespace morvik::send {

namespace {

// More than any command file morvik writes.
constexpr DWORD kLargestCommandFile = 64 * 1024;

// FILETIME counts 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kEpochTicks = 116'444'736'000'000'000;  // 1970-01-01

Instant instantOfFileTime(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>> sinceEpoch(
        static_cast<std::int64_t>(ticks) - kEpochTicks);
    return Instant(std::chrono::duration_cast<Instant::duration>(sinceEpoch));
}

std::wstring wideOf(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) {
        wide += static_cast<wchar_t>(*text);
    }
    return wide;
}

SendFailure failureOf(DWORD error) {
    return SendFailure{windowsReason(error),
                       error == ERROR_FILE_NOT_FOUND ? std::string(kNoCommandFileRemedy) : ""};
}

Instant preciseNow() {
    return instantOfFileTime(preciseSystemTime());
}

class Win32SendSystem final : public PlatformSendSystem {
  public:
    Win32SendSystem() : wait_(&preciseNow, stop_.event()) {}

    Result<CommandFile> readCommandFile() override {
        CommandFile file;
        const std::wstring name = wideOf(kCommandFileName);
        // Looked at before it is opened: a folder or a device is not read.
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        if (::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes) == 0) {
            return failureOf(::GetLastError());
        }
        if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            file.notRegular = "a folder";
            return file;
        }
        HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return failureOf(::GetLastError());
        }
        if (::GetFileType(handle) != FILE_TYPE_DISK) {
            file.notRegular = "a device";
            ::CloseHandle(handle);
            return file;
        }
        if (FILETIME written{}; ::GetFileTime(handle, nullptr, nullptr, &written) != 0) {
            file.modified = instantOfFileTime(written);
        }
        std::array<char, 4096> buffer{};
        while (file.bytes.size() <= kLargestCommandFile) {
            DWORD count = 0;
            if (::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                           nullptr) == 0) {
                const DWORD error = ::GetLastError();
                ::CloseHandle(handle);
                return SendFailure{windowsReason(error), {}};
            }
            if (count == 0) {
                break;
            }
            file.bytes.append(buffer.data(), count);
        }
        ::CloseHandle(handle);
        if (WIN32_FILE_ATTRIBUTE_DATA settings{};
            ::GetFileAttributesExW(wideOf(kSettingsFileName).c_str(), GetFileExInfoStandard,
                                   &settings) != 0) {
            file.settingsModified = instantOfFileTime(settings.ftLastWriteTime);
        }
        // An oversized file is read only far enough to be refused.
        return file;
    }

    Instant now() override { return preciseNow(); }

    // Through the time zone Windows is set to, with its rules for that day.
    Instant instantOf(LocalSeconds time) override {
        using namespace std::chrono;
        const local_days day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss clock{time - day};
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(static_cast<int>(date.year()));
        local.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
        local.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
        local.wHour = static_cast<WORD>(clock.hours().count());
        local.wMinute = static_cast<WORD>(clock.minutes().count());
        local.wSecond = static_cast<WORD>(clock.seconds().count());
        SYSTEMTIME universal{};
        FILETIME moment{};
        if (::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) == 0 ||
            ::SystemTimeToFileTime(&universal, &moment) == 0) {
            // Without a time zone the local time is taken as universal time.
            return Instant(duration_cast<Instant::duration>(time.time_since_epoch()));
        }
        return instantOfFileTime(moment);
    }

    // The local time less the universal time at that moment, as the time
    // zone Windows is set to has it then.
    std::chrono::seconds utcOffsetAt(Instant moment) override {
        using namespace std::chrono;
        const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                               floor<seconds>(moment).time_since_epoch())
                               .count() +
                           kEpochTicks;
        const auto bits = static_cast<std::uint64_t>(ticks);
        const FILETIME at{static_cast<DWORD>(bits & 0xffff'ffffU), static_cast<DWORD>(bits >> 32)};
        SYSTEMTIME universal{};
        SYSTEMTIME local{};
        FILETIME localTime{};
        if (::FileTimeToSystemTime(&at, &universal) == 0 ||
            ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0 ||
            ::SystemTimeToFileTime(&local, &localTime) == 0) {
            return {};
        }
        return floor<seconds>(instantOfFileTime(localTime) - instantOfFileTime(at));
    }

    bool sleepUntil(Instant moment) override { return wait_.until(moment); }

    bool stopRequested() override { return stop_.requested(); }

    // The thread's highest priority within the process's class, which any
    // user may take; back to the usual after the write.
    void setUrgent(bool urgent) override {
        ::SetThreadPriority(::GetCurrentThread(),
                            urgent ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
    }

    // Windows tells whether its time service runs and how it is set up, not
    // when it last set the clock: whether the clock is right stays unknown.
    ClockSync clockSync() override {
        ClockSync sync;
        sync.note = timeServiceText(timeServiceState());
        return sync;
    }

    // Since Windows never tells that the clock is synchronized, the remedy
    // for --require-sync is to leave it out and keep the service running.
    [[nodiscard]] ClockRemedies remedies() const override {
        return {.sync =
                    "Windows does not tell it: leave --require-sync out and keep the Windows "
                    "Time service running (Settings, Time & language, Sync now)",
                .zone =
                    "check the clock and the time zone in Settings, Time & language (or "
                    "Control Panel, Date and Time)"};
    }

    // A program stopped by Ctrl-C before the moment has said so and ends
    // with its status, 1, which a batch file's IF ERRORLEVEL 1 sees.
    void endAsStopped() override {}

    // Without opening it: a COM port's name, and one that Windows knows.
    // Only a COM port's name opens a port: the console is none.
    std::string ownTerminal(const std::string& /*path*/) override { return {}; }

    Result<void> checkLine(const std::string& path) override { return checkComPort(path); }

    [[nodiscard]] std::string portOf(int comNumber) const override {
        return "COM" + std::to_string(comNumber);
    }

    Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                 const LineSettings& settings) override {
        Result<std::unique_ptr<Win32SerialLine>> port = openComPort(path, settings, stop_.event());
        if (!port) {
            return port.failure();
        }
        return std::unique_ptr<SerialLine>(std::move(*port));
    }

  private:
    StopRequest stop_;
    MomentWait wait_;
};

}  // namespace

std::unique_ptr<PlatformSendSystem> makeSendSystem() {
    return std::make_unique<Win32SendSystem>();
}

}  // namespace morvik::send
