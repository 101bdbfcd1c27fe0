// Keys for the console tests.
#pragma once

#include <windows.h>

#include "win32/console/console_driver.h"

namespace morvik::test {

// A key pressed and released.
inline void press(ConsoleDriver& console, WORD virtualKey, wchar_t character = 0,
                  DWORD controls = 0) {
    console.key(virtualKey, character, controls, 1, true);
    console.key(virtualKey, character, controls, 1, false);
}

inline void pressCtrlC(ConsoleDriver& console) {
    press(console, 'C', 0x03, LEFT_CTRL_PRESSED);
}

inline void pressEnter(ConsoleDriver& console) {
    press(console, VK_RETURN, L'\r');
}

}  // namespace morvik::test
