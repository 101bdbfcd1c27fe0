// Files in the current directory on Windows, read and written with the
// system's file handles through the callers' buffers. A file is written as
// a temporary file beside it, which is moved over the old one once it is
// complete: no reader, crash or second run ever sees it half-written.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "files/file_error.h"
#include "files/file_error_win32.h"
#include "files/temporary_name.h"
#include "files/working_directory.h"
#include "run/failure.h"

namespace morvik {

namespace {

[[noreturn]] void failWithError(DWORD error, FileOperation operation, const std::string& name) {
    fail(fileFailureMessage(kindOfWindowsError(error), operation), name);
}

// Other programs may read the settings file while it is read, and read a
// file that is being written; a program that holds it open in a way that
// does not allow this makes the open fail with a sharing violation.
HANDLE openFile(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                FileOperation operation) {
    HANDLE handle = ::CreateFileA(name.c_str(), access, share, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failWithError(::GetLastError(), operation, name);
    }
    return handle;
}

// At most this much is handed to one ReadFile or WriteFile.
constexpr std::size_t kLargestTransfer = std::numeric_limits<DWORD>::max() / 2;

DWORD transferSize(std::size_t size) {
    return static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
}

class Win32InputFile : public InputFile {
  public:
    explicit Win32InputFile(std::string name)
        : name_(std::move(name)),
          handle_(openFile(name_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                           FileOperation::OpenForReading)) {}
    ~Win32InputFile() override { ::CloseHandle(handle_); }
    Win32InputFile(const Win32InputFile&) = delete;
    Win32InputFile& operator=(const Win32InputFile&) = delete;

    [[nodiscard]] bool mayBeEndless() const override {
        return ::GetFileType(handle_) != FILE_TYPE_DISK;
    }

    std::size_t read(char* buffer, std::size_t size) override {
        DWORD done = 0;
        if (!::ReadFile(handle_, buffer, transferSize(size), &done, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
                return 0;
            }
            failWithError(error, FileOperation::Read, name_);
        }
        return done;
    }

  private:
    std::string name_;
    HANDLE handle_;
};

// Wide, for the calls that take only wide names.
std::wstring wideName(const std::string& name) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 1U, L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), size);
    }
    wide.pop_back();  // the terminating zero
    return wide;
}

// The attributes that a new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// What the open of an existing file of that name refuses is refused here,
// before anything is written: a folder, a read-only file, a file held by
// another program. The attributes of an existing file, to be kept; 0 for a
// new name or a link, which the new file replaces without its target being
// touched.
DWORD checkExistingFile(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return 0;
        }
        failWithError(error, FileOperation::OpenForWriting, name);
    }
    // Windows refuses to write a read-only file to everyone; so does this
    // check, where a file system would let an administrator through.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        failWithError(ERROR_ACCESS_DENIED, FileOperation::OpenForWriting, name);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return 0;
    }
    ::CloseHandle(openFile(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                           FileOperation::OpenForWriting));
    return attributes & kKeptAttributes;
}

// The new file, written as a temporary file beside the old one. Closing it
// moves it over the old file; any other end deletes it.
class Win32OutputFile : public OutputFile {
  public:
    Win32OutputFile(std::string name, Durability durability)
        : name_(std::move(name)), durability_(durability) {
        const DWORD kept = checkExistingFile(name_);
        constexpr unsigned kAttempts = 100;
        for (unsigned attempt = 0; handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            LARGE_INTEGER counter{};
            ::QueryPerformanceCounter(&counter);
            const std::uint64_t noise =
                static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{attempt} << 56U);
            temporary_ = temporaryName(name_, ::GetCurrentProcessId(), noise);
            handle_ = ::CreateFileA(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_FILE_EXISTS || attempt + 1 == kAttempts) {
                    temporary_.clear();
                    failWithError(error, FileOperation::OpenForWriting, name_);
                }
            }
        }
    }
    ~Win32OutputFile() override { discard(); }
    Win32OutputFile(const Win32OutputFile&) = delete;
    Win32OutputFile& operator=(const Win32OutputFile&) = delete;

    void write(std::string_view bytes) override { buffer_ += bytes; }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        std::size_t done = 0;
        while (done < buffer_.size()) {
            DWORD written = 0;
            const BOOL ok = ::WriteFile(handle_, buffer_.data() + done,
                                        transferSize(buffer_.size() - done), &written, nullptr);
            if (!ok || written == 0) {
                // A write that stores nothing without an error has found the
                // disk full.
                failAndDiscard(ok ? DWORD{ERROR_DISK_FULL} : ::GetLastError(),
                               FileOperation::Write);
            }
            done += written;
        }
        if (durability_ == Durability::Flushed && !::FlushFileBuffers(handle_)) {
            failAndDiscard(::GetLastError(), FileOperation::Close);
        }
        if (!::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
            failAndDiscard(::GetLastError(), FileOperation::Close);
        }
        if (!::MoveFileExW(wideName(temporary_).c_str(), wideName(name_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            failAndDiscard(::GetLastError(), FileOperation::Close);
        }
        temporary_.clear();
    }

  private:
    // Closes and deletes the temporary file, if it is still there.
    void discard() noexcept {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        }
        if (!temporary_.empty()) {
            ::DeleteFileA(temporary_.c_str());
            temporary_.clear();
        }
    }

    [[noreturn]] void failAndDiscard(DWORD error, FileOperation operation) {
        discard();
        failWithError(error, operation, name_);
    }

    std::string name_;
    Durability durability_;
    std::string temporary_;  // empty once moved or deleted
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string buffer_;
};

class Win32WorkingDirectory : public WorkingDirectory {
  public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        return std::make_unique<Win32InputFile>(name);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name,
                                               Durability durability) override {
        return std::make_unique<Win32OutputFile>(name, durability);
    }
};

}  // namespace

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    return std::make_unique<Win32WorkingDirectory>();
}

}  // namespace morvik
