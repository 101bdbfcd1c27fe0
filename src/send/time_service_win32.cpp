/*
 * Asks the service manager whether W32Time is installed and running, reads two of its registry
 * settings, and turns the result into a sentence for the report. An unanswered query leaves
 * running empty rather than false, so the text can tell "cannot be asked" from "not running".
 */
#include "send/time_service_win32.h"

#include <windows.h>

#include <array>

#include "serial/windows_reason_win32.h"

namespace morvik::send {

namespace {

constexpr const wchar_t* kParameters = L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

// A text value of the service's parameters, "" when there is none.
std::string parameter(const wchar_t* name) {
    std::array<wchar_t, 256> value{};
    // RegGetValueW counts bytes, not characters: 256 wide characters are 512 bytes. A longer value
    // makes the call fail and so reads as "".
    auto size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kParameters, name, RRF_RT_REG_SZ, nullptr, value.data(),
                       &size) != ERROR_SUCCESS) {
        return {};
    }
    std::string text;
    for (const wchar_t c : value) {
        if (c == L'\0') {
            break;
        }
        // Only ASCII passes unchanged; any other UTF-16 unit becomes one '?', which keeps the
        // report plain text.
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

}  // namespace

TimeServiceState timeServiceState() {
    TimeServiceState state;
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) {
        state.problem = windowsReason(::GetLastError());
        return state;
    }
    SC_HANDLE service = ::OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS);
    if (service == nullptr) {
        // Taken before the manager handle is closed, because that call may overwrite the thread's
        // last error.
        const DWORD error = ::GetLastError();
        if (error != ERROR_SERVICE_DOES_NOT_EXIST) {
            // Any other error, such as access denied, doesn't show that the service is absent, so
            // it counts as present with running left empty.
            state.present = true;
            state.problem = windowsReason(error);
        }
        ::CloseServiceHandle(manager);
        return state;
    }
    state.present = true;
    SERVICE_STATUS status{};
    if (::QueryServiceStatus(service, &status) != 0) {
        // Only SERVICE_RUNNING counts: a service that is still starting, stopping or paused gives
        // false.
        state.running = status.dwCurrentState == SERVICE_RUNNING;
    } else {
        state.problem = windowsReason(::GetLastError());
    }
    ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    state.type = parameter(L"Type");
    state.server = parameter(L"NtpServer");
    return state;
}

std::string timeServiceText(const TimeServiceState& state) {
    constexpr const char* kUnknown = "whether the clock is synchronized cannot be known";
    if (!state.present) {
        return std::string("this system has no Windows Time service: ") + kUnknown;
    }
    if (!state.running) {
        return "the Windows Time service cannot be asked (" + state.problem + "): " + kUnknown;
    }
    if (!*state.running) {
        return std::string(
                   "the Windows Time service is not running (another program may keep the "
                   "clock right): ") +
               kUnknown;
    }
    std::string text = "the Windows Time service is running";
    if (state.type == "NoSync") {
        text += ", set not to synchronize";
    } else if (!state.type.empty()) {
        text += ", set to synchronize with " + state.type;
        // With NT5DS the time source comes from the domain hierarchy, so a leftover NtpServer
        // value would mislead and is not shown.
        if (!state.server.empty() && state.type != "NT5DS") {
            text += " (" + state.server + ")";
        }
    }
    return text + "; when it last succeeded cannot be read here, so " + kUnknown;
}

}  // namespace morvik::send
