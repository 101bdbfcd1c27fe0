// The one place where the Windows error codes of file operations are sorted
// into the kinds of file failure.
#pragma once

#include <cstdint>

#include "files/file_error.h"

namespace morvik {

// error: a code as GetLastError gives it.
FileErrorKind kindOfWindowsError(std::uint32_t error);

}  // namespace morvik
