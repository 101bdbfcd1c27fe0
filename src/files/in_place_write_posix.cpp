#include "files/in_place_write_posix.h"
#include "files/interrupted_calls_posix.h"

#include <fcntl.h>  // fallocate
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

// An old file up to this size is read whole, so that it can be written back
// whole after any step; of a larger one only the part that the new bytes
// cover is read, which can be written back only until the file is cut.
constexpr std::size_t kReadWholeUpTo = std::size_t{64} * 1024;

// Writes all of `bytes` at `offset`; the error, or 0. `written` counts the
// bytes that reached the file.
int writeAllAt(int fd, std::string_view bytes, off_t offset, std::size_t& written) {
    while (written < bytes.size()) {
        const ssize_t n = retryOnInterrupt([&] {
            return ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                            offset + static_cast<off_t>(written));
        });
        if (n <= 0) {
            return n == 0 ? ENOSPC : errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads the first `size` bytes; nothing when they cannot all be read (a
// file open for writing only).
std::optional<std::string> readStart(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = retryOnInterrupt([&] {
            return ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        });
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Room on the disk for `size` bytes from the start, the file's size left as
// it is. 0 also where the file system cannot say ahead (EOPNOTSUPP: ext2
// and ext3 files, some network file systems): the writes find out then.
int reserve(int fd, std::size_t size) {
    if (size == 0 || retryOnInterrupt([&] {
                         return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
                     }) == 0) {
        return 0;
    }
    const int error = errno;
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ? 0 : error;
}

class InPlaceWrite {
  public:
    InPlaceWrite(int fd, bool flush) : fd_(fd), flush_(flush) {}

    std::optional<InPlaceFailure> run(std::string_view bytes) {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            return InPlaceFailure{errno, FileOperation::Write, false};
        }
        oldSize_ = static_cast<std::size_t>(status.st_size);
        const std::size_t kept =
            oldSize_ <= kReadWholeUpTo ? oldSize_ : std::min(oldSize_, bytes.size());
        old_ = readStart(fd_, kept);
        if (const int error = reserve(fd_, bytes.size()); error != 0) {
            return InPlaceFailure{error, FileOperation::Write, false};
        }
        if (const int error = writeAllAt(fd_, bytes, 0, touched_); error != 0) {
            return touched_ == 0 ? InPlaceFailure{error, FileOperation::Write, false}
                                 : writeBack(error, FileOperation::Write);
        }
        if (oldSize_ > bytes.size()) {
            if (retryOnInterrupt(
                    [&] { return ::ftruncate(fd_, static_cast<off_t>(bytes.size())); }) != 0) {
                return writeBack(errno, FileOperation::Write);
            }
            cut_ = true;
        }
        if (flush_ && retryOnInterrupt([&] { return ::fsync(fd_); }) != 0) {
            return writeBack(errno, FileOperation::Close);
        }
        return std::nullopt;
    }

  private:
    // The old bytes again where new ones were written (a file-size limit
    // may allow no more), or all of them once the file was cut, and the old
    // length.
    InPlaceFailure writeBack(int error, FileOperation operation) {
        InPlaceFailure failure{error, operation, true};
        const std::size_t needed = cut_ ? oldSize_ : std::min(touched_, oldSize_);
        if (!old_ || old_->size() < needed) {
            return failure;
        }
        std::size_t written = 0;
        if (writeAllAt(fd_, std::string_view(*old_).substr(0, needed), 0, written) != 0 ||
            (touched_ > oldSize_ && retryOnInterrupt([&] {
                                        return ::ftruncate(fd_, static_cast<off_t>(oldSize_));
                                    }) != 0) ||
            (flush_ && retryOnInterrupt([&] { return ::fsync(fd_); }) != 0)) {
            return failure;
        }
        failure.mayBeDamaged = false;
        return failure;
    }

    int fd_;
    bool flush_;
    std::size_t oldSize_ = 0;
    std::optional<std::string> old_;  // the old bytes from the start: all, or those written over
    std::size_t touched_ = 0;         // the new bytes that reached the file
    bool cut_ = false;                // cut to the new length
};

}  // namespace

std::optional<InPlaceFailure> writeInPlace(int fd, std::string_view bytes, bool flush) {
    const EndingSignalsBlocked blocked;
    return InPlaceWrite(fd, flush).run(bytes);
}

}  // namespace morvik
