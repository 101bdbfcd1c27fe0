/*
 * Sorts a Windows error code into a FileErrorKind with one stateless switch, the counterpart of
 * kindOfErrno, so that both platforms share the messages of fileFailureMessage.
 */
#include "files/file_error_win32.h"

#include <windows.h>

namespace morvik {

FileErrorKind kindOfWindowsError(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            return FileErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:  // a read-only file, a directory of that name, ...
        case ERROR_WRITE_PROTECT:
            return FileErrorKind::AccessDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:  // another program has the file mapped into memory
            return FileErrorKind::SharingLocked;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileErrorKind::NoHandles;
        // Win32OutputFile also passes this code itself when WriteFile succeeds but stores nothing;
        // as NoSpace it becomes "Disk full" for a Write.
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileErrorKind::NoSpace;
        default:
            return FileErrorKind::Other;
    }
}

}  // namespace morvik
