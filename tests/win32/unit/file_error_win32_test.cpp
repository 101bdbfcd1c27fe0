// The Windows error codes of file operations, sorted into the kinds of file
// failure, and the messages they end in.
#include "files/file_error_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace morvik {
namespace {

// The message is found in two steps: the Windows code gives a kind of failure, and the kind
// together with the operation gives the text.
TEST(FileErrorWin32Test, ErrorCodesGiveTheirMessages) {
    using O = FileOperation;
    struct Case {
        DWORD error;
        O operation;
        const char* message;
    };
    // The operation can change the message for one code. ERROR_PATH_NOT_FOUND is "File not found"
    // when reading but an access error when opening to write. ERROR_DISK_FULL is "Disk full" on a
    // write but "Too many files" on an open for writing. A code without a kind of its own, such as
    // ERROR_GEN_FAILURE, also follows the operation.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, O::OpenForReading, "File not found"},
        {ERROR_PATH_NOT_FOUND, O::OpenForReading, "File not found"},
        {ERROR_PATH_NOT_FOUND, O::OpenForWriting, "Path/File access error"},
        {ERROR_INVALID_NAME, O::OpenForWriting, "Path/File access error"},
        {ERROR_ACCESS_DENIED, O::OpenForWriting, "Path/File access error"},
        {ERROR_ACCESS_DENIED, O::OpenForReading, "Path/File access error"},
        {ERROR_WRITE_PROTECT, O::Write, "Path/File access error"},
        {ERROR_SHARING_VIOLATION, O::OpenForReading, "Permission denied"},
        {ERROR_SHARING_VIOLATION, O::OpenForWriting, "Permission denied"},
        {ERROR_LOCK_VIOLATION, O::Read, "Permission denied"},
        {ERROR_LOCK_VIOLATION, O::Write, "Permission denied"},
        {ERROR_USER_MAPPED_FILE, O::OpenForWriting, "Permission denied"},
        {ERROR_TOO_MANY_OPEN_FILES, O::OpenForWriting, "Too many files"},
        {ERROR_TOO_MANY_OPEN_FILES, O::OpenForReading, "File not found"},
        {ERROR_DISK_FULL, O::Write, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, O::Close, "Disk full"},
        {ERROR_DISK_FULL, O::OpenForWriting, "Too many files"},
        {ERROR_GEN_FAILURE, O::OpenForReading, "File not found"},
        {ERROR_GEN_FAILURE, O::Write, "Path/File access error"},
    };
    for (const Case& c : cases) {
        // Several rows share a message, so the code and operation are printed to tell them apart.
        EXPECT_EQ(fileFailureMessage(kindOfWindowsError(c.error), c.operation), c.message)
            << "error " << c.error << ", operation " << static_cast<int>(c.operation);
    }
}

}  // namespace
}  // namespace morvik
