// Files in the current directory on POSIX, read and written with plain
// system calls through the callers' buffers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "run/failure.h"
#include "settings/file_error.h"
#include "settings/file_error_posix.h"
#include "settings/working_directory.h"

namespace morvik {

namespace {

[[noreturn]] void failWithErrno(int error, FileOperation operation, const std::string& name) {
    fail(fileFailureMessage(kindOfErrno(error), operation), name);
}

// Opens without waiting for a FIFO's other end, then turns blocking back on.
int openFile(const std::string& name, int flags, FileOperation operation) {
    // Starts at -1 and stays negative until open succeeds. A signal that interrupts the call only
    // repeats it, and any other error is thrown under the caller's operation, so a returned
    // descriptor is valid and the caller must close it.
    int fd = -1;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failWithErrno(errno, operation, name);
    }
    // O_NONBLOCK is wanted for the open alone. Left on, a read from an empty FIFO would fail with
    // EAGAIN instead of waiting for data.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

class PosixInputFile : public InputFile {
  public:
    PosixInputFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    // May return fewer bytes than asked for; 0 means the end of the file when size is not 0. An
    // interrupted call is repeated, so a signal is not mistaken for a failure.
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                failWithErrno(errno, FileOperation::Read, name_);
            }
        }
    }

  private:
    std::string name_;
    int fd_;
};

// Gathers the whole text in memory and hands it to the system in close(). The file was already
// emptied when it was opened, so destroying the object without close() drops the gathered text and
// leaves the file empty.
class PosixOutputFile : public OutputFile {
  public:
    PosixOutputFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(std::string_view bytes) override { buffer_ += bytes; }

    void close() override {
        if (fd_ < 0) {
            return;
        }
        const int fd = fd_;
        // Cleared before anything can throw, so neither the destructor nor a second close() closes
        // the same descriptor number again, which might by then belong to another file.
        fd_ = -1;
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // One call may take only part of the text. With 500 bytes gathered and 200 taken, done
            // is 200 and the next call offers the remaining 300 from there.
            const ssize_t n = ::write(fd, buffer_.data() + done, buffer_.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                // Saved before the descriptor is closed, because that call may overwrite errno. A
                // write that takes nothing sets no errno, so it is reported as a full disk.
                const int error = n == 0 ? ENOSPC : errno;
                ::close(fd);
                failWithErrno(error, FileOperation::Write, name_);
            }
        }
        if (::close(fd) != 0 && errno != EINTR) {
            failWithErrno(errno, FileOperation::Close, name_);
        }
    }

  private:
    std::string name_;
    int fd_;
    std::string buffer_;
};

class PosixWorkingDirectory : public WorkingDirectory {
  public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        const int fd = openFile(name, O_RDONLY, FileOperation::OpenForReading);
        return std::make_unique<PosixInputFile>(name, fd);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        const int fd = openFile(name, O_WRONLY | O_CREAT | O_TRUNC, FileOperation::OpenForWriting);
        return std::make_unique<PosixOutputFile>(name, fd);
    }
};

}  // namespace

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    return std::make_unique<PosixWorkingDirectory>();
}

}  // namespace morvik
