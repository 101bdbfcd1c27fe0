/*
 * Gives tests a folder on disk and reads and writes whole files in it as plain bytes. A TempFolder
 * creates a fresh directory first and hands its path to the Folder base, whose methods build each
 * file path from it; its destructor deletes the tree. Failures to create or write are reported as
 * test failures, while a failed read is returned to the caller.
 */
#include "support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>

namespace morvik::test {

namespace {

// Each char becomes one wchar_t with no code page involved, which is right for ASCII only.
std::wstring widened(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Works from the inside out, because RemoveDirectoryW takes only an empty directory. Files lose
// their attributes first, since DeleteFileW refuses a read-only one.
void removeAll(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these entries would recurse into the same folder without end or climb out
            // of it.
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring inner = path + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeAll(inner);
            } else {
                ::SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(inner.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

std::wstring newTempFolder() {
    // Shared by all calls in the process, so folders that exist side by side get different
    // numbers, such as morvik-test-4120-0 and morvik-test-4120-1.
    static std::atomic<unsigned> counter{0};
    std::array<wchar_t, MAX_PATH + 1> base{};
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    EXPECT_GT(length, 0U);
    for (;;) {
        // GetTempPathW returns a path that ends in a backslash, so none is added.
        const std::wstring path = std::wstring(base.data()) + L"morvik-test-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            return path;
        }
        // A name already taken, perhaps left by an earlier process with the same id, just leads to
        // the next number. Any other error would repeat forever, so it ends the loop.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot make a temporary folder, error " << ::GetLastError();
            return path;
        }
    }
}

}  // namespace

std::wstring Folder::pathOf(std::string_view name) const {
    return path_ + L"\\" + widened(name);
}

void Folder::write(std::string_view name, std::string_view bytes) const {
    // CREATE_ALWAYS empties an existing file, so nothing of a longer old content remains.
    const HANDLE file = ::CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size());
}

std::optional<std::string> Folder::read(std::string_view name) const {
    const HANDLE file =
        ::CreateFileW(pathOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An empty file gives an empty string instead, so a caller can tell the two apart.
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 4096> buffer{};
    DWORD count = 0;
    while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
           count > 0) {
        bytes.append(buffer.data(), count);
    }
    ::CloseHandle(file);
    return bytes;
}

void Folder::makeFolder(std::string_view name) const {
    ASSERT_TRUE(::CreateDirectoryW(pathOf(name).c_str(), nullptr)) << "error " << ::GetLastError();
}

bool Folder::exists(std::string_view name) const {
    // True for a subfolder as well as for a file.
    return ::GetFileAttributesW(pathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TempFolder::TempFolder() : Folder(newTempFolder()) {}

TempFolder::~TempFolder() {
    // The base still holds the path here, as it is destroyed after this body.
    removeAll(path());
}

// For example, /tmp/a becomes Z:\tmp\a, the leading slash turning into the root's backslash. A
// relative path is also left as it is.
std::wstring windowsPathOf(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return widened(path);
    }
    std::wstring windows = L"Z:";
    for (const char c : path) {
        windows += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    }
    return windows;
}

// Subfolders are included. The set sorts the names, so the order of the search does not matter,
// and a folder that cannot be searched gives an empty set.
std::set<std::string> Folder::names() const {
    std::set<std::string> names;
    WIN32_FIND_DATAA found{};
    const std::string pattern(path_.begin(), path_.end());
    const HANDLE search = ::FindFirstFileA((pattern + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    return names;
}

}  // namespace morvik::test
