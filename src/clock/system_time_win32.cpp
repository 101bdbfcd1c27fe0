/*
 * Reads the system time through a function picked at run time: the precise one where kernel32
 * exports it, otherwise the coarser one.
 */
#include "clock/system_time_win32.h"

namespace morvik {

namespace {

using SystemTimeReader = void(WINAPI*)(LPFILETIME);

SystemTimeReader systemTimeReader() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const FARPROC precise =
        kernel != nullptr ? ::GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
    if (precise == nullptr) {
        return &::GetSystemTimeAsFileTime;
    }
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<SystemTimeReader>(reinterpret_cast<void (*)()>(precise));
}

}  // namespace

FILETIME preciseSystemTime() {
    // Initialised once, by the first call; later calls reuse the pointer without another lookup.
    static const SystemTimeReader kReadSystemTime = systemTimeReader();
    FILETIME now{};
    kReadSystemTime(&now);
    return now;
}

}  // namespace morvik
