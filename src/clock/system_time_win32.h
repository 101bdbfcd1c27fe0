// The system time on Windows, as finely as this Windows has it.
#pragma once

#include <windows.h>

namespace morvik {

// To the tenth of a microsecond where Windows has it (Windows 8 and later);
// before that, the time of the last clock tick, to about 16 milliseconds.
// Looked up at run time, so that the program starts on Windows 7 too.
FILETIME preciseSystemTime();

}  // namespace morvik
