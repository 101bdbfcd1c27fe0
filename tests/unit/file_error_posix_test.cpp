// The POSIX error codes of file operations, sorted into the kinds of file
// failure (file_error_test.cpp pins the messages of the kinds).
#include "files/file_error_posix.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvik {
namespace {

TEST(FileErrorPosixTest, ErrorCodesGiveTheirKinds) {
    using K = FileErrorKind;
    struct Case {
        int error;
        K kind;
    };
    const Case cases[] = {
        {ENOENT, K::NotFound},
        {ENOTDIR, K::NotFound},
        {ELOOP, K::NotFound},
        {ENAMETOOLONG, K::NotFound},
        {EACCES, K::AccessDenied},
        {EPERM, K::AccessDenied},
        {EISDIR, K::AccessDenied},
        {EROFS, K::AccessDenied},
        {ENXIO, K::AccessDenied},
        {ENODEV, K::AccessDenied},
        {ETXTBSY, K::SharingLocked},
        {EBUSY, K::SharingLocked},
        {EAGAIN, K::SharingLocked},
        {EMFILE, K::NoHandles},
        {ENFILE, K::NoHandles},
        {ENOSPC, K::NoSpace},
        {EDQUOT, K::NoSpace},
        {EFBIG, K::NoSpace},
        {EIO, K::Other},
        {EINVAL, K::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindOfErrno(c.error), c.kind) << "errno " << c.error;
    }
}

}  // namespace
}  // namespace morvik
