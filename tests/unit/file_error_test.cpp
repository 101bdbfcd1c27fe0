/*
 * Looks up the message for pairs of failure kind and file operation and compares it with a table,
 * so that a change of wording for either one shows up as a failing row.
 */
#include "files/file_error.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

TEST(FileErrorTest, MessagesByKindAndOperation) {
    using K = FileErrorKind;
    using O = FileOperation;
    struct Case {
        K kind;
        O operation;
        const char* message;
    };
    // The operation counts as much as the kind: NoSpace reads "Too many files" when opening for
    // writing but "Disk full" on a write or a close, and NoHandles reads "File not found" only
    // when opening for reading.
    const Case cases[] = {
        {K::NotFound, O::OpenForReading, "File not found"},
        {K::NotFound, O::OpenForWriting, "Path/File access error"},
        {K::NotFound, O::Close, "Path/File access error"},
        {K::AccessDenied, O::OpenForReading, "Path/File access error"},
        {K::AccessDenied, O::OpenForWriting, "Path/File access error"},
        {K::AccessDenied, O::Read, "Path/File access error"},
        {K::AccessDenied, O::Close, "Path/File access error"},
        {K::SharingLocked, O::OpenForWriting, "Permission denied"},
        {K::SharingLocked, O::Write, "Permission denied"},
        {K::SharingLocked, O::Read, "Permission denied"},
        {K::SharingLocked, O::Close, "Permission denied"},
        {K::NoHandles, O::OpenForReading, "File not found"},
        {K::NoHandles, O::OpenForWriting, "Too many files"},
        {K::NoSpace, O::OpenForWriting, "Too many files"},
        {K::NoSpace, O::Write, "Disk full"},
        {K::NoSpace, O::Close, "Disk full"},
        {K::Other, O::OpenForReading, "File not found"},
        {K::Other, O::Write, "Path/File access error"},
        {K::Other, O::Read, "Path/File access error"},
        {K::Other, O::Close, "Path/File access error"},
    };
    for (const Case& c : cases) {
        // Several rows share a message, so a failure also prints the kind and the operation as
        // enum numbers to tell which row it was.
        EXPECT_EQ(fileFailureMessage(c.kind, c.operation), c.message)
            << static_cast<int>(c.kind) << "/" << static_cast<int>(c.operation);
    }
}

}  // namespace
}  // namespace morvik
