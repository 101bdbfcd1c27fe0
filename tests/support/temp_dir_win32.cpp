/*
 * Creates a folder named from the process id and a counter, and at destruction deletes it depth
 * first, since Windows removes only empty folders. Failures to create it are reported to
 * GoogleTest and do not throw.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>

#include "support/temp_dir.h"

namespace morvik::test {

namespace {

// Removes the folder and everything in it, read-only files too.
void removeAll(const std::string& path) {
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Following these two entries would recurse into the same folder or climb to its
            // parent. The continue still runs FindNextFileA in the loop's condition.
            if (name == "." || name == "..") {
                continue;
            }
            const std::string inner = path + "\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeAll(inner);
            } else {
                ::SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(inner.c_str());
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(path.c_str());
}

std::string newTempDir() {
    // Shared by all calls in the process, so each attempt gets a new number, also across threads.
    static std::atomic<unsigned> counter{0};
    std::array<char, MAX_PATH + 1> base{};
    const DWORD length = ::GetTempPathA(static_cast<DWORD>(base.size()), base.data());
    EXPECT_GT(length, 0U);
    for (;;) {
        // GetTempPathA ends its result with a backslash, so the name is appended directly.
        const std::string path = std::string(base.data()) + "morvik-test-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++);
        if (::CreateDirectoryA(path.c_str(), nullptr)) {
            return path;
        }
        // Only a taken name is tried again: if morvik-test-4242-0 is left from an earlier process
        // with the same id, the next attempt uses morvik-test-4242-1.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot make a temporary folder, error " << ::GetLastError();
            return path;
        }
    }
}

}  // namespace

TempDir::TempDir() : Directory(newTempDir()) {}

TempDir::~TempDir() {
    removeAll(path());
}

}  // namespace morvik::test
