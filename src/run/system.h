// The platform's console (declared with it), clock and working directory,
// made by the edge files (*_posix.cpp, *_win32.cpp).
#pragma once

#include <memory>

#include "clock/clock.h"
#include "console/console.h"
#include "run/files.h"

namespace morvik {

std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<WorkingDirectory> makeCurrentDirectory();

}  // namespace morvik
