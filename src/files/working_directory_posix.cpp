// Files in the current directory on POSIX, read and written with plain
// system calls through the callers' buffers. A file is written as a
// temporary file beside it, which is renamed over the old one once it is
// complete: no reader, crash, signal or second run ever sees it half-written.
// Where the new file could not be all that the old one was (its owner, its
// group, its mode, its ACLs, its other links), or the directory takes no new
// file, the old file is written in place instead.
#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "failure/failure.h"
#include "files/file_being_written_posix.h"
#include "files/file_error.h"
#include "files/file_error_posix.h"
#include "files/temporary_name.h"
#include "files/working_directory.h"
#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

[[noreturn]] void failWithErrno(int error, FileOperation operation, const std::string& name) {
    fail(fileFailureMessage(kindOfErrno(error), operation), name);
}

template <typename Call>
auto retryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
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

// A run killed outright (SIGKILL, a lost power supply) leaves its temporary
// file behind. One that is older than a minute, of a process that is gone,
// is removed, so that a directory written every day does not collect them.
// The names are read with Linux's getdents64 into a buffer on the stack:
// opendir's buffer of 32 KiB would add a tenth to the peak memory of a run.
void removeStaleTemporaryFiles(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : name.substr(0, slash + 1);
    const std::string_view base = slash == std::string::npos
                                      ? std::string_view(name)
                                      : std::string_view(name).substr(slash + 1);
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (directory < 0) {
        return;
    }
    constexpr time_t kStaleAfter = 60;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    alignas(dirent64) std::array<char, 2048> entries{};
    for (ssize_t size = ::getdents64(directory, entries.data(), entries.size()); size > 0;
         size = ::getdents64(directory, entries.data(), entries.size())) {
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
            at += entry->d_reclen;
            const std::optional<std::uint64_t> writer =
                writerOfTemporaryName(base, static_cast<const char*>(entry->d_name));
            if (!writer || *writer == 0 ||
                *writer > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()) ||
                static_cast<pid_t>(*writer) == ::getpid()) {
                continue;
            }
            struct stat status {};
            if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode) || now.tv_sec - status.st_mtime <= kStaleAfter) {
                continue;
            }
            if (::kill(static_cast<pid_t>(*writer), 0) != 0 && errno == ESRCH) {
                ::unlinkat(directory, entry->d_name, 0);
            }
        }
    }
    ::close(directory);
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

// The existing plain file of that name, opened for writing as the open of
// that file would open it; fails with what that open refuses (a file this
// user may not write, a file held by a running program). -1 for a new name,
// a symlink or a special file, which a new file replaces without their
// target being touched. A directory of that name is refused.
int openExistingFile(const std::string& name) {
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) != 0) {
        if (errno == ENOENT) {
            return -1;
        }
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    if (S_ISDIR(existing.st_mode)) {
        failWithErrno(EISDIR, FileOperation::OpenForWriting, name);
    }
    if (!S_ISREG(existing.st_mode)) {
        return -1;
    }
    const int fd = retryOnInterrupt([&] {
        return ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) {
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    return fd;
}

// An extended attribute of a file: its bytes, or none where the file has
// none or its file system keeps none.
struct Attribute {
    const char* name;
    std::optional<std::string> bytes;
};

// Nothing when it cannot be read.
std::optional<Attribute> readAttribute(int fd, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) {
                return Attribute{name, std::nullopt};
            }
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::fgetxattr(fd, name, bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(static_cast<std::size_t>(read));
            return Attribute{name, std::move(bytes)};
        }
        if (errno != ERANGE) {  // ERANGE: it grew meanwhile
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// What a new file takes over from the old one.
struct OldFile {
    uid_t owner;
    gid_t group;
    mode_t mode;                    // the permission bits
    std::array<Attribute, 2> acls;  // the access ACL and the default ACL
};

constexpr std::array<const char*, 2> kAclAttributes = {"system.posix_acl_access",
                                                       "system.posix_acl_default"};

// Nothing when the new file could not be all that the old one is: it has
// other links, or what it holds cannot be read.
std::optional<OldFile> whatToKeep(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_nlink > 1) {
        return std::nullopt;
    }
    OldFile old{status.st_uid, status.st_gid, status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO), {}};
    for (std::size_t i = 0; i < kAclAttributes.size(); ++i) {
        const std::optional<Attribute> acl = readAttribute(fd, kAclAttributes.at(i));
        if (!acl) {
            return std::nullopt;
        }
        old.acls.at(i) = *acl;
    }
    return old;
}

// Gives the new file the old one's owner, group, ACLs and mode, in this
// order: a change of owner clears the set-id bits, an ACL sets the group
// bits. An access ACL that it inherited from the directory's default ACL
// goes where the old file had none (a plain file inherits no default ACL).
// False when any of them is refused.
bool takeOver(int fd, const OldFile& old) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    if ((status.st_uid != old.owner || status.st_gid != old.group) &&
        ::fchown(fd, old.owner, old.group) != 0) {
        return false;
    }
    for (const Attribute& acl : old.acls) {
        if (acl.bytes) {
            if (::fsetxattr(fd, acl.name, acl.bytes->data(), acl.bytes->size(), 0) != 0) {
                return false;
            }
        } else if (std::string_view(acl.name) == kAclAttributes.front() &&
                   ::fremovexattr(fd, acl.name) != 0 && errno != ENODATA && errno != ENOTSUP) {
            return false;
        }
    }
    return ::fchmod(fd, old.mode) == 0;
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

// The new file, written as a temporary file beside the old one. Closing it
// renames it over the old file; any other end removes it. Where that cannot
// keep what the old file was, the old file is written in place when closed.
class PosixOutputFile : public OutputFile {
  public:
    PosixOutputFile(std::string name, Durability durability)
        : name_(std::move(name)), durability_(durability) {
        removeStaleTemporaryFiles(name_);
        const int existing = openExistingFile(name_);
        if (existing >= 0) {
            old_ = whatToKeep(existing);
            if (!old_) {
                inPlace_ = true;
                fd_ = existing;
                return;
            }
            ::close(existing);  // one file open at a time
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
                writeInPlace();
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
            writeInPlace();
        }
    }
    ~PosixOutputFile() override { discard(); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(std::string_view bytes) override { buffer_ += bytes; }

    void close() override {
        if (fd_ < 0) {
            return;
        }
        if (inPlace_) {
            // As the open of the old file would: it loses what it held.
            if (retryOnInterrupt([&] { return ::ftruncate(fd_, 0); }) != 0) {
                failAndDiscard(errno, FileOperation::Write);
            }
        }
        storeAndClose();
        if (inPlace_) {
            return;
        }
        if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
            const int error = errno;
            if (!old_ || !refusesReplacement(error)) {
                failAndDiscard(error, FileOperation::Close);
            }
            discard();
            writeInPlace();
            close();
            return;
        }
        being_->forget();
        being_.reset();
        temporary_.clear();
    }

  private:
    // From here on the old file is written in place: it is opened again, as
    // the open of that file would open it.
    void writeInPlace() {
        being_.reset();
        inPlace_ = true;
        fd_ = openExistingFile(name_);
        if (fd_ < 0) {  // replaced meanwhile by something other than a plain file
            failWithErrno(EACCES, FileOperation::OpenForWriting, name_);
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
    void discard() noexcept {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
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
    std::optional<OldFile> old_;             // none: a new name, or a file written in place
    std::optional<FileBeingWritten> being_;  // while the temporary file is there
    std::string temporary_;                  // empty once renamed or removed, or never made
    bool inPlace_ = false;
    int fd_ = -1;
    std::string buffer_;
};

class PosixWorkingDirectory : public WorkingDirectory {
  public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        return std::make_unique<PosixInputFile>(name);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name,
                                               Durability durability) override {
        return std::make_unique<PosixOutputFile>(name, durability);
    }
};

}  // namespace

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    // A file-size limit makes a write fail ("Disk full") instead of ending
    // the run half-way.
    letOwnWritesFail(SIGXFSZ);
    return std::make_unique<PosixWorkingDirectory>();
}

}  // namespace morvik
