// Files in the current directory on POSIX, read and written with plain
// system calls through the callers' buffers. A file is written as a
// temporary file beside it, which is renamed over the old one once it is
// complete: no reader, crash, signal or second run ever sees it half-written.
#include "files/file_being_written.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/file_error.h"
#include "files/file_error_posix.h"
#include "files/temporary_name.h"
#include "files/working_directory.h"
#include "run/failure.h"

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

// The temporary file being written, where a signal handler can reach it:
// the name is complete before `beingWritten` is set and stays untouched
// until it is cleared.
std::array<char, 96> nameBeingWritten{};
volatile std::sig_atomic_t beingWritten = 0;

// A name too long to keep whole is not kept: a cut name could be another
// file's.
void rememberFileBeingWritten(const std::string& name) {
    if (name.size() >= nameBeingWritten.size()) {
        return;
    }
    name.copy(nameBeingWritten.data(), name.size());
    nameBeingWritten.at(name.size()) = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    beingWritten = 1;
}

void forgetFileBeingWritten() {
    beingWritten = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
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

// What the open of an existing file of that name refuses is refused here,
// before anything is written: a directory, a file this user may not write,
// a file held by a running program. The permission bits of an existing
// plain file, to be kept; nothing for a new name, a symlink or a special
// file, which the new file replaces without their target being touched.
std::optional<mode_t> checkExistingFile(const std::string& name) {
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    if (S_ISDIR(existing.st_mode)) {
        failWithErrno(EISDIR, FileOperation::OpenForWriting, name);
    }
    if (!S_ISREG(existing.st_mode)) {
        return std::nullopt;
    }
    const int fd = retryOnInterrupt([&] {
        return ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) {
        failWithErrno(errno, FileOperation::OpenForWriting, name);
    }
    ::close(fd);
    return existing.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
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
// renames it over the old file; any other end removes it.
class PosixOutputFile : public OutputFile {
  public:
    PosixOutputFile(std::string name, Durability durability)
        : name_(std::move(name)), durability_(durability) {
        const std::optional<mode_t> keptMode = checkExistingFile(name_);
        constexpr unsigned kAttempts = 100;
        for (unsigned attempt = 0; fd_ < 0; ++attempt) {
            temporary_ = temporaryNameFor(name_, attempt);
            // A new file gets the usual bits less the umask; one that takes
            // an older file's place is private until it has that file's bits.
            fd_ = retryOnInterrupt([&] {
                return ::open(temporary_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              keptMode ? S_IRUSR | S_IWUSR : 0666);
            });
            if (fd_ < 0 && (errno != EEXIST || attempt + 1 == kAttempts)) {
                failWithErrno(errno, FileOperation::OpenForWriting, name_);
            }
        }
        rememberFileBeingWritten(temporary_);
        if (keptMode) {
            // Best kept: a file system without permission bits refuses them.
            static_cast<void>(::fchmod(fd_, *keptMode));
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
        if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
            failAndDiscard(errno, FileOperation::Close);
        }
        forgetFileBeingWritten();
        temporary_.clear();
    }

  private:
    // Closes and removes the temporary file, if it is still there.
    void discard() noexcept {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            forgetFileBeingWritten();
            temporary_.clear();
        }
    }

    [[noreturn]] void failAndDiscard(int error, FileOperation operation) {
        discard();
        failWithErrno(error, operation, name_);
    }

    std::string name_;
    Durability durability_;
    std::string temporary_;  // empty once renamed or removed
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

void removeFileBeingWritten() noexcept {
    if (beingWritten != 0) {
        beingWritten = 0;
        ::unlink(nameBeingWritten.data());
    }
}

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    return std::make_unique<PosixWorkingDirectory>();
}

}  // namespace morvik
