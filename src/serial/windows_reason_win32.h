// Windows' own words for an error code, as a reason to show.
#pragma once

#include <windows.h>

#include <string>

namespace morvik::send {

// "Access is denied (Windows error 5)": the system's message without its
// full stop, and the code; the code alone where Windows has no message.
std::string windowsReason(DWORD error);

}  // namespace morvik::send
