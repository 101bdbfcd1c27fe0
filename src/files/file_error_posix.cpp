/*
 * Sorts an errno value into a FileErrorKind with one stateless switch, so that fileFailureMessage
 * can word a failure without knowing POSIX codes.
 */
#include "files/file_error_posix.h"

#include <cerrno>

namespace morvik {

FileErrorKind kindOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileErrorKind::NotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ENXIO:  // a FIFO that no program reads
        case ENODEV:
            return FileErrorKind::AccessDenied;
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:
            return FileErrorKind::SharingLocked;
        case EMFILE:
        case ENFILE:
            return FileErrorKind::NoHandles;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileErrorKind::NoSpace;
        // Whatever is not listed, such as EIO, ends here; fileFailureMessage words it like
        // NotFound, by the operation alone.
        default:
            return FileErrorKind::Other;
    }
}

}  // namespace morvik
