// The POSIX error codes of file operations, sorted into the kinds of file
// failure, and the messages they end in.
#include "files/file_error_posix.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvik {
namespace {

TEST(FileErrorPosixTest, ErrorCodesGiveTheirMessages) {
    using O = FileOperation;
    struct Case {
        int error;
        O operation;
        const char* message;
    };
    const Case cases[] = {
        {ENOENT, O::OpenForReading, "File not found"},
        {ENOTDIR, O::OpenForReading, "File not found"},
        {ELOOP, O::OpenForReading, "File not found"},
        {ENAMETOOLONG, O::OpenForReading, "File not found"},
        {ENOENT, O::OpenForWriting, "Path/File access error"},
        {ENOTDIR, O::OpenForWriting, "Path/File access error"},
        {ELOOP, O::OpenForWriting, "Path/File access error"},
        {EACCES, O::OpenForReading, "Path/File access error"},
        {EACCES, O::OpenForWriting, "Path/File access error"},
        {EPERM, O::Close, "Path/File access error"},
        {EISDIR, O::OpenForWriting, "Path/File access error"},
        {EROFS, O::OpenForWriting, "Path/File access error"},
        {ENXIO, O::OpenForReading, "Path/File access error"},
        {ETXTBSY, O::OpenForWriting, "Permission denied"},
        {EBUSY, O::Close, "Permission denied"},
        {EAGAIN, O::Read, "Permission denied"},
        {EMFILE, O::OpenForWriting, "Too many files"},
        {ENFILE, O::OpenForWriting, "Too many files"},
        {EMFILE, O::OpenForReading, "File not found"},
        {ENOSPC, O::OpenForWriting, "Too many files"},
        {ENOSPC, O::Write, "Disk full"},
        {EDQUOT, O::Close, "Disk full"},
        {EFBIG, O::Write, "Disk full"},
        {EIO, O::OpenForReading, "File not found"},
        {EIO, O::Read, "Path/File access error"},
        {EIO, O::Close, "Path/File access error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileFailureMessage(kindOfErrno(c.error), c.operation), c.message)
            << "errno " << c.error << ", operation " << static_cast<int>(c.operation);
    }
}

}  // namespace
}  // namespace morvik
