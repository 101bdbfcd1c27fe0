// The one place where the POSIX error codes of file operations are sorted
// into the kinds of file failure.
#pragma once

#include "files/file_error.h"

namespace morvik {

// error: a value of errno.
FileErrorKind kindOfErrno(int error);

}  // namespace morvik
