// The one place where the kinds of file failure become the messages a user
// sees. The platform edges sort their error codes into these kinds.
#pragma once

#include <string>

namespace morvik {

enum class FileErrorKind {
    NotFound,       // no such file or path, or a path that loops
    AccessDenied,   // refused: a read-only file, a directory of that name, ...
    SharingLocked,  // held by another program, busy or locked
    NoHandles,      // no file handle left
    NoSpace,        // no room on the disk or in the directory
    Other,          // any other input/output error
};

enum class FileOperation { OpenForReading, OpenForWriting, Read, Write, Close };

std::string fileFailureMessage(FileErrorKind kind, FileOperation operation);

// What a failure adds when the file, written in place, may hold neither
// its old bytes nor the new ones: "Disk full in TNC.INI: the file may be
// damaged, delete it and run again". Deleted, TNC.INI is set up again and
// MORVIK.BAT written anew.
inline constexpr const char* kMayBeDamagedRemedy =
    "the file may be damaged, delete it and run again";

}  // namespace morvik
