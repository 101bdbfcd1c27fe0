#include "files/file_error.h"

namespace morvik {

std::string fileFailureMessage(FileErrorKind kind, FileOperation operation) {
    switch (kind) {
        case FileErrorKind::NotFound:
            // A missing path is "File not found" only to a reader; a writer
            // that cannot create the file meets an access error.
            break;
        case FileErrorKind::AccessDenied:
            return "Path/File access error";
        case FileErrorKind::SharingLocked:
            return "Permission denied";
        case FileErrorKind::NoHandles:
            return operation == FileOperation::OpenForReading ? "File not found" : "Too many files";
        case FileErrorKind::NoSpace:
            return operation == FileOperation::OpenForWriting ? "Too many files" : "Disk full";
        case FileErrorKind::Other:
            break;
    }
    return operation == FileOperation::OpenForReading ? "File not found" : "Path/File access error";
}

}  // namespace morvik
