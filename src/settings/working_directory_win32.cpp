// Files in the current directory on Windows, read and written with the
// system's file handles through the callers' buffers.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "run/failure.h"
#include "settings/file_error.h"
#include "settings/file_error_win32.h"
#include "settings/working_directory.h"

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

class Win32OutputFile : public OutputFile {
  public:
    explicit Win32OutputFile(std::string name)
        : name_(std::move(name)),
          handle_(openFile(name_, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                           FileOperation::OpenForWriting)) {}
    ~Win32OutputFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    Win32OutputFile(const Win32OutputFile&) = delete;
    Win32OutputFile& operator=(const Win32OutputFile&) = delete;

    void write(std::string_view bytes) override { buffer_ += bytes; }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return;
        }
        HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        std::size_t done = 0;
        while (done < buffer_.size()) {
            DWORD written = 0;
            const BOOL ok = ::WriteFile(handle, buffer_.data() + done,
                                        transferSize(buffer_.size() - done), &written, nullptr);
            if (!ok || written == 0) {
                // A write that stores nothing without an error has found the
                // disk full.
                const DWORD error = ok ? DWORD{ERROR_DISK_FULL} : ::GetLastError();
                ::CloseHandle(handle);
                failWithError(error, FileOperation::Write, name_);
            }
            done += written;
        }
        if (!::CloseHandle(handle)) {
            failWithError(::GetLastError(), FileOperation::Close, name_);
        }
    }

  private:
    std::string name_;
    HANDLE handle_;
    std::string buffer_;
};

class Win32WorkingDirectory : public WorkingDirectory {
  public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        return std::make_unique<Win32InputFile>(name);
    }
    std::unique_ptr<OutputFile> openForWriting(const std::string& name) override {
        return std::make_unique<Win32OutputFile>(name);
    }
};

}  // namespace

std::unique_ptr<WorkingDirectory> makeCurrentDirectory() {
    return std::make_unique<Win32WorkingDirectory>();
}

}  // namespace morvik
