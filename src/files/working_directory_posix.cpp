// Files in the current directory on POSIX, read and written with plain
// system calls through the callers' buffers. A file is written as a
// temporary file beside it, which is renamed over the old one once it is
// complete: no reader, crash, signal or second run ever sees it half-written.
// Until the new file is there the old one is only looked at, never opened
// for writing, so that nothing that watches it stirs early (a watcher of
// inotify's close-after-write, overlayfs copying a lower file up).
// Where the new file could not be all that the old one was (its owner,
// group, mode, ACLs, attributes, flags, its other links), the directory
// takes no new file, or it would keep the temporary file for good (an
// append-only or immutable directory, where no name can be removed), the
// old file is written in place instead (in_place_write_posix.h).
#include <fcntl.h>
#include <linux/fs.h>  // FS_IOC_GETFLAGS
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/failure.h"
#include "files/file_attributes_posix.h"
#include "files/file_being_written_posix.h"
#include "files/file_error.h"
#include "files/file_error_posix.h"
#include "files/in_place_write_posix.h"
#include "files/interrupted_calls_posix.h"
#include "files/stale_temporary_files_posix.h"
#include "files/temporary_name.h"
#include "files/working_directory.h"
#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

[[noreturn]] void failWithErrno(int error, FileOperation operation, const std::string& name,
                                bool mayBeDamaged = false) {
    fail(fileFailureMessage(kindOfErrno(error), operation), name,
         mayBeDamaged ? std::string(kMayBeDamagedRemedy) : std::string());
}

// Another name with every attempt, from the clock and the attempt.
std::string temporaryNameFor(const std::string& name, unsigned attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t noise = (static_cast<std::uint64_t>(now.tv_sec) << 30U) ^
                                static_cast<std::uint64_t>(now.tv_nsec) ^
                                (std::uint64_t{attempt} << 56U);
    return temporaryName(name, static_cast<std::uint64_t>(::getpid()), noise);
}

// The directory that holds `name`, and the name in it.
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : name.substr(0, slash + 1);
}

std::string_view baseOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string_view(name)
                                      : std::string_view(name).substr(slash + 1);
}

// An append-only or immutable directory keeps every name it holds: no file
// in it can be removed or renamed, a temporary file created there would
// stay for good. A file system without these flags has no such directory.
bool keepsEveryName(int directory) {
    int flags = 0;
    return ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0 &&
           (static_cast<unsigned>(flags) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Before a file of the folder is written: what killed runs left beside the
// program's files goes, and whether the folder lets names go is found out.
// True also where the folder cannot be opened (no descriptor left): the
// writer meets that itself.
bool prepareFolder(const std::string& name, std::span<const std::string> others) {
    const int directory =
        ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (directory < 0) {
        return true;
    }
    removeStaleTemporaryFiles(directory, baseOf(name), others);
    const bool keeps = keepsEveryName(directory);
    ::close(directory);
    return !keeps;
}

// Opens without waiting for a FIFO's other end, then turns blocking back on.
int openForReadingFd(const std::string& name) {
    const int fd = retryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0) {
        failWithErrno(errno, FileOperation::OpenForReading, name);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

constexpr int kOpenForWritingFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Whether there is an old plain file of that name, which this run may
// write; false for a new name, a symlink or a special file, which a new
// file replaces without their target being touched. Refuses what an open
// of the file for writing would refuse, without that open: a directory of
// that name, a file this user may not write (AT_EACCESS: with the rights
// the open would have), an immutable or append-only file. Only where the
// file may be a program (an execute bit is set) is it opened for writing
// and closed again, as nothing else tells that it is running (ETXTBSY) or
// held under a lease.
bool checkOldFile(const std::string& name) {
    struct statx status {};
    if (::statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &status) !=
        0) {
        if (errno == ENOENT) {
            return false;
        }
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    if (S_ISDIR(status.stx_mode)) {
        failWithErrno(EISDIR, FileOperation::OpenForWriting, name);
    }
    if (!S_ISREG(status.stx_mode)) {
        return false;
    }
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    constexpr std::uint64_t kUnwritable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((status.stx_attributes & status.stx_attributes_mask & kUnwritable) != 0) {
        failWithErrno(EPERM, FileOperation::OpenForWriting, name);
    }
    if ((status.stx_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        const int fd =
            retryOnInterrupt([&] { return ::open(name.c_str(), O_WRONLY | kOpenForWritingFlags); });
        if (fd < 0) {
            failWithErrno(errno, FileOperation::OpenForWriting, name);
        }
        ::close(fd);
    }
    return true;
}

// What the old file is, read through a descriptor for reading only.
// Nothing when it cannot be read by this user or a new file could not be
// all that it is: it is written in place then.
std::optional<OldFile> readOldFile(const std::string& name) {
    const int fd = retryOnInterrupt([&] {
        return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            return std::nullopt;
        }
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    OldFile old;
    const bool kept = whatToKeep(fd, old);
    ::close(fd);
    return kept ? std::optional<OldFile>(std::move(old)) : std::nullopt;
}

// The directory takes no new file: no right to write it, no free inode,
// no room, a quota reached.
bool refusesNewFiles(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// The new file may not take the old one's name: a sticky directory and a
// file of another user, a directory that may not be written, a name
// mounted over.
bool refusesReplacement(int error) {
    return error == EACCES || error == EPERM || error == EBUSY;
}

class PosixInputFile : public InputFile {
  public:
    explicit PosixInputFile(std::string name)
        : name_(std::move(name)), fd_(openForReadingFd(name_)) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer, size); });
        if (n < 0) {
            failWithErrno(errno, FileOperation::Read, name_);
        }
        return static_cast<std::size_t>(n);
    }

    [[nodiscard]] bool mayBeEndless() const override {
        struct stat status {};
        return ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode);
    }

  private:
    std::string name_;
    int fd_;
};

// How the bytes reach the file's name when it is closed.
enum class Placing {
    Rename,          // a temporary file beside it, renamed over it
    InPlace,         // the old file, written in place
    CreatedInPlace,  // a new name in a folder that lets no name go: created with its bytes
};

// The new file, written as a temporary file beside the old one. Closing it
// renames it over the old file; any other end removes it. Where that cannot
// keep what the old file was, the old file is written in place when closed.
class PosixOutputFile : public OutputFile {
  public:
    // `others`: the names of the other files that the program writes.
    PosixOutputFile(std::string name, Durability durability, std::span<const std::string> others)
        : name_(std::move(name)), durability_(durability) {
        const bool folderLetsGo = prepareFolder(name_, others);
        if (checkOldFile(name_)) {
            old_ = readOldFile(name_);
            if (!old_ || !folderLetsGo) {
                placing_ = Placing::InPlace;
                return;
            }
        } else if (!folderLetsGo) {
            // Refused now, as the open would refuse it, if the folder takes
            // no new name.
            if (::faccessat(AT_FDCWD, folderOf(name_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
                failWithErrno(errno, FileOperation::OpenForWriting, name_);
            }
            placing_ = Placing::CreatedInPlace;
            return;
        }
        being_.emplace();
        constexpr unsigned kAttempts = 100;
        for (unsigned attempt = 0; fd_ < 0; ++attempt) {
            temporary_ = temporaryNameFor(name_, attempt);
            // A new file gets the usual bits less the umask; one that takes
            // an older file's place is private until it has that file's bits.
            fd_ = retryOnInterrupt(
                [&] { return being_->create(temporary_, old_ ? S_IRUSR | S_IWUSR : 0666); });
            if (fd_ >= 0) {
                break;
            }
            const int error = errno;
            if (old_ && refusesNewFiles(error)) {
                temporary_.clear();
                being_.reset();
                placing_ = Placing::InPlace;
                return;
            }
            if (error != EEXIST || attempt + 1 == kAttempts) {
                temporary_.clear();
                being_.reset();
                failWithErrno(error, FileOperation::OpenForWriting, name_);
            }
        }
        if (old_ && !takeOver(fd_, *old_)) {
            discard();
            placing_ = Placing::InPlace;
        }
    }
    ~PosixOutputFile() override { discard(); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(std::string_view bytes) override { buffer_ += bytes; }

    void close() override {
        if (std::exchange(closed_, true)) {
            return;
        }
        if (placing_ != Placing::Rename) {
            storeInPlace();
            return;
        }
        storeAndClose();
        if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
            const int error = errno;
            if (!old_ || !refusesReplacement(error)) {
                failAndDiscard(error, FileOperation::Close);
            }
            discard();
            placing_ = Placing::InPlace;
            storeInPlace();
            return;
        }
        being_->forget();
        being_.reset();
        temporary_.clear();
    }

  private:
    // The bytes go to the file's own name, with the ending signals held
    // back from the open on: a new name is never left empty by a signal.
    void storeInPlace() {
        const EndingSignalsBlocked blocked;
        int fd = -1;
        if (placing_ == Placing::CreatedInPlace) {
            fd = retryOnInterrupt([&] {
                return ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenForWritingFlags,
                              0666);
            });
        } else {
            // Read too, so that the old bytes can be written back.
            fd = retryOnInterrupt(
                [&] { return ::open(name_.c_str(), O_RDWR | kOpenForWritingFlags); });
            if (fd < 0 && errno == EACCES) {
                fd = retryOnInterrupt(
                    [&] { return ::open(name_.c_str(), O_WRONLY | kOpenForWritingFlags); });
            }
        }
        if (fd < 0) {
            failWithErrno(errno, FileOperation::OpenForWriting, name_);
        }
        std::optional<InPlaceFailure> failure =
            writeInPlace(fd, buffer_, durability_ == Durability::Flushed);
        if (::close(fd) != 0 && errno != EINTR && !failure) {
            failure = InPlaceFailure{errno, FileOperation::Close, true};
        }
        if (failure) {
            failWithErrno(failure->error, failure->operation, name_, failure->mayBeDamaged);
        }
    }

    void storeAndClose() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = retryOnInterrupt(
                [&] { return ::write(fd_, buffer_.data() + done, buffer_.size() - done); });
            if (n <= 0) {
                failAndDiscard(n == 0 ? ENOSPC : errno, FileOperation::Write);
            }
            done += static_cast<std::size_t>(n);
        }
        if (durability_ == Durability::Flushed &&
            retryOnInterrupt([&] { return ::fsync(fd_); }) != 0) {
            failAndDiscard(errno, FileOperation::Close);
        }
        const int closed = ::close(std::exchange(fd_, -1));
        if (closed != 0 && errno != EINTR) {
            failAndDiscard(errno, FileOperation::Close);
        }
    }

    // Closes the file and removes the temporary file, if it is still there.
    // A folder that keeps it (one whose flags could not be read, a rule of
    // the system) keeps it empty at least: the bytes are not left there.
    void discard() noexcept {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
        if (!temporary_.empty()) {
            if (::unlink(temporary_.c_str()) != 0 && errno != ENOENT) {
                const int fd =
                    ::open(temporary_.c_str(), O_WRONLY | O_TRUNC | kOpenForWritingFlags);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            being_->forget();
            temporary_.clear();
        }
        being_.reset();
    }

    [[noreturn]] void failAndDiscard(int error, FileOperation operation) {
        discard();
        failWithErrno(error, operation, name_);
    }

    std::string name_;
    Durability durability_;
    std::optional<OldFile> old_;  // none: a new name, or a file written in place
    Placing placing_ = Placing::Rename;
    std::optional<FileBeingWritten> being_;  // while the temporary file is there
    std::string temporary_;                  // empty once renamed or removed, or never made
    int fd_ = -1;                            // the temporary file's
    bool closed_ = false;
    std::string buffer_;
};

class PosixWorkingDirectory : public WorkingDirectory {
  public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        return std::make_unique<PosixInputFile>(name);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name,
                                               Durability durability) override {
        return std::make_unique<PosixOutputFile>(name, durability, namesWritten_);
    }
    void setNamesWritten(const std::vector<std::string>& names) override { namesWritten_ = names; }

  private:
    std::vector<std::string> namesWritten_;
};

}  // namespace

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    // A file-size limit makes a write fail ("Disk full") instead of ending
    // the run half-way.
    letOwnWritesFail(SIGXFSZ);
    return std::make_unique<PosixWorkingDirectory>();
}

}  // namespace morvik
