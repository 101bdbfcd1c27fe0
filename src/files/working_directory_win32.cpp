// Files in the current directory on Windows, read and written with the
// system's file handles through the callers' buffers. A file is written as
// a temporary file beside it, which takes the old file's security (owner
// where permitted, group, DACL) and attributes and is then moved over the
// old one once it is complete: no reader, crash or second run ever sees it
// half-written. A move that a reader holds up is tried again for a moment.
// Where the old file has other links, or the folder or the old file refuses
// the new one, the old file is written in place instead. Every open lets
// others read, write and delete (and so replace) the file.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "failure/failure.h"
#include "files/file_error.h"
#include "files/file_error_win32.h"
#include "files/temporary_name.h"
#include "files/working_directory.h"

namespace morvik {

namespace {

[[noreturn]] void failWithError(DWORD error, FileOperation operation, const std::string& name) {
    fail(fileFailureMessage(kindOfWindowsError(error), operation), name);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long an open or a move that another program's handle refuses is
// tried again: a reader holds a file this small for a moment only.
constexpr ULONGLONG kHeldFileWait = 50;  // milliseconds

// Another program holds the file open in a way that refuses an open.
bool refusedByAHolder(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Runs attempt() until it succeeds, fails for another reason than held(),
// or the wait is over; its last error then stays.
template <typename Attempt, typename Held>
bool tryWhileHeld(Attempt attempt, Held held) {
    const ULONGLONG end = ::GetTickCount64() + kHeldFileWait;
    for (;;) {
        if (attempt()) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (!held(error) || ::GetTickCount64() >= end) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(1);
    }
}

// Other programs may read, write and replace the file while it is open
// here; a program that holds it open in a way that does not allow this
// makes the open fail with a sharing violation, once the moment such a
// hold lasts has passed.
HANDLE openFile(const std::string& name, DWORD access, DWORD disposition, FileOperation operation) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const auto open = [&] {
        handle = ::CreateFileA(name.c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    };
    if (!tryWhileHeld(open, refusedByAHolder)) {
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
          handle_(openFile(name_, GENERIC_READ, OPEN_EXISTING, FileOperation::OpenForReading)) {}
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
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The security of the old file, which the new one takes over: its owner,
// group and DACL, and whether the DACL inherits from the folder.
class FileSecurity {
  public:
    FileSecurity() = default;
    explicit FileSecurity(HANDLE file) {
        // A volume without permissions (FAT, exFAT: a USB stick) has none
        // to take over.
        DWORD flags = 0;
        if (::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                            0) == 0 ||
            (flags & FILE_PERSISTENT_ACLS) == 0) {
            return;
        }
        if (::GetSecurityInfo(
                file, SE_FILE_OBJECT,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                &owner_, &group_, &dacl_, nullptr, &descriptor_) != ERROR_SUCCESS) {
            descriptor_ = nullptr;
            return;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        protected_ = ::GetSecurityDescriptorControl(descriptor_, &control, &revision) != 0 &&
                     (control & SE_DACL_PROTECTED) != 0;
    }
    ~FileSecurity() {
        if (descriptor_ != nullptr) {
            ::LocalFree(descriptor_);
        }
    }
    FileSecurity(FileSecurity&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, nullptr)),
          owner_(other.owner_),
          group_(other.group_),
          dacl_(other.dacl_),
          protected_(other.protected_) {}
    FileSecurity& operator=(FileSecurity&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        owner_ = other.owner_;
        group_ = other.group_;
        dacl_ = other.dacl_;
        protected_ = other.protected_;
        return *this;
    }
    FileSecurity(const FileSecurity&) = delete;
    FileSecurity& operator=(const FileSecurity&) = delete;

    // Whether there is any to take over (a file system without security
    // has none).
    [[nodiscard]] bool known() const { return descriptor_ != nullptr; }

    // Gives the file (open with WRITE_DAC) this DACL, inheriting from the
    // folder as the old one did; then the owner and group where this user
    // may set them. False when the DACL could not be given.
    bool giveTo(HANDLE file, const std::string& name) const {
        const SECURITY_INFORMATION inheritance = protected_ ? PROTECTED_DACL_SECURITY_INFORMATION
                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION;
        if (::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                              nullptr, nullptr, dacl_, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // Another owner needs the right to restore files: without it the
        // new file stays this user's. WRITE_OWNER through a handle of its
        // own, which shares everything with the writer's.
        const HANDLE owning = ::CreateFileA(name.c_str(), WRITE_OWNER, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (owning != INVALID_HANDLE_VALUE) {
            ::SetSecurityInfo(owning, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner_,
                              group_, nullptr, nullptr);
            ::CloseHandle(owning);
        }
        return true;
    }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // holds the rest
    PSID owner_ = nullptr;
    PSID group_ = nullptr;
    PACL dacl_ = nullptr;
    bool protected_ = false;
};

// What the writer found of an existing file of that name.
struct ExistingFile {
    bool plain = false;    // a file, not a new name nor a link
    DWORD attributes = 0;  // those that the new file takes over
    FileSecurity security;
    // Opened for writing, where it is written in place: it has other links.
    HANDLE inPlace = INVALID_HANDLE_VALUE;
};

// What the open of an existing file of that name refuses is refused here,
// before anything is written: a folder, a read-only file, a file held by
// another program. A new name or a link is replaced by the new file without
// its target being touched.
ExistingFile checkExistingFile(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        failWithError(error, FileOperation::OpenForWriting, name);
    }
    // Windows refuses to write a read-only file to everyone; so does this
    // check, where a file system would let an administrator through.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        failWithError(ERROR_ACCESS_DENIED, FileOperation::OpenForWriting, name);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {};
    }
    const HANDLE handle =
        openFile(name, GENERIC_WRITE | READ_CONTROL, OPEN_EXISTING, FileOperation::OpenForWriting);
    ExistingFile existing{true, attributes & kKeptAttributes, FileSecurity(handle),
                          INVALID_HANDLE_VALUE};
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks > 1) {
        existing.inPlace = handle;
        return existing;
    }
    ::CloseHandle(handle);
    return existing;
}

// The folder takes no new file: no right to make one, no room for it.
bool refusesNewFiles(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL ||
           error == ERROR_HANDLE_DISK_FULL || error == ERROR_CANNOT_MAKE;
}

// The new file may not take the old one's name: no right to delete it, or
// another program holds it open without letting it be deleted.
bool refusesReplacement(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// Processes that have ended: OpenProcess knows no such process, or the one
// it finds has its exit code.
bool processIsGone(std::uint64_t processId) {
    if (processId == 0 || processId > std::numeric_limits<DWORD>::max()) {
        return false;
    }
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// A run ended outright (TerminateProcess, a lost power supply) leaves its
// temporary file behind. One that is older than a minute, of a process that
// is gone, is deleted, so that a folder written every day does not collect
// them.
void removeStaleTemporaryFiles(const std::string& name) {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::string folder = separator == std::string::npos ? "" : name.substr(0, separator + 1);
    const std::string base = separator == std::string::npos ? name : name.substr(separator + 1);
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    };
    constexpr std::uint64_t kStaleAfter = 60ULL * 10'000'000ULL;  // in ticks of 100 ns
    do {
        const std::optional<std::uint64_t> writer = writerOfTemporaryName(base, found.cFileName);
        const DWORD kinds =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if (writer && *writer != ::GetCurrentProcessId() && (found.dwFileAttributes & kinds) == 0 &&
            ticks(now) > ticks(found.ftLastWriteTime) + kStaleAfter && processIsGone(*writer)) {
            ::DeleteFileA((folder + found.cFileName).c_str());
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

// The new file, written as a temporary file beside the old one. Closing it
// moves it over the old file; any other end deletes it. Where the old file
// has other links, or the folder or the old file refuses that, the old file
// is written in place when closed.
class Win32OutputFile : public OutputFile {
  public:
    Win32OutputFile(std::string name, Durability durability)
        : name_(std::move(name)), durability_(durability) {
        removeStaleTemporaryFiles(name_);
        const ExistingFile existing = checkExistingFile(name_);
        if (existing.inPlace != INVALID_HANDLE_VALUE) {
            inPlace_ = true;
            handle_ = existing.inPlace;
            return;
        }
        replacing_ = existing.plain;
        constexpr unsigned kAttempts = 100;
        for (unsigned attempt = 0; handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            LARGE_INTEGER counter{};
            ::QueryPerformanceCounter(&counter);
            const std::uint64_t noise =
                static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{attempt} << 56U);
            temporary_ = temporaryName(name_, ::GetCurrentProcessId(), noise);
            const DWORD attributes =
                existing.attributes != 0 ? existing.attributes : DWORD{FILE_ATTRIBUTE_NORMAL};
            // WRITE_DAC only where the old file's DACL is to be given.
            const DWORD access =
                existing.security.known() ? DWORD{GENERIC_WRITE | WRITE_DAC} : DWORD{GENERIC_WRITE};
            handle_ = ::CreateFileA(temporary_.c_str(), access, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, attributes, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                temporary_.clear();
                if (replacing_ && refusesNewFiles(error)) {
                    writeInPlace();
                    return;
                }
                if (error != ERROR_FILE_EXISTS || attempt + 1 == kAttempts) {
                    failWithError(error, FileOperation::OpenForWriting, name_);
                }
            }
        }
        // The new file is given the old one's security; where it cannot
        // be, the old file, which keeps its own, is written in place.
        if (existing.security.known() && !existing.security.giveTo(handle_, temporary_)) {
            discard();
            writeInPlace();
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
        storeAndClose();
        if (inPlace_) {
            return;
        }
        // A reader that holds the old file without letting it be deleted
        // refuses the move while it reads: it is tried again for a moment.
        const std::wstring from = wideName(temporary_);
        const std::wstring to = wideName(name_);
        const auto move = [&] {
            return ::MoveFileExW(from.c_str(), to.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        };
        if (!tryWhileHeld(move, refusesReplacement)) {
            const DWORD error = ::GetLastError();
            if (!replacing_ || !refusesReplacement(error)) {
                failAndDiscard(error, FileOperation::Close);
            }
            discard();
            writeInPlace();
            close();
            return;
        }
        temporary_.clear();
    }

  private:
    // From here on the old file is written in place: it is opened again, as
    // the open of that file would open it.
    void writeInPlace() {
        inPlace_ = true;
        handle_ = openFile(name_, GENERIC_WRITE, OPEN_EXISTING, FileOperation::OpenForWriting);
    }

    void storeAndClose() {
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
        // Written over in place, the old file loses what it held beyond
        // the new bytes only now: a reader never finds it empty.
        if (inPlace_ && !::SetEndOfFile(handle_)) {
            failAndDiscard(::GetLastError(), FileOperation::Write);
        }
        if (durability_ == Durability::Flushed && !::FlushFileBuffers(handle_)) {
            failAndDiscard(::GetLastError(), FileOperation::Close);
        }
        if (!::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
            failAndDiscard(::GetLastError(), FileOperation::Close);
        }
    }

    // Closes the file and deletes the temporary file, if it is still there.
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
    bool replacing_ = false;  // an old file of that name is there to take over
    bool inPlace_ = false;
    std::string temporary_;  // empty once moved or deleted, or never made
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
