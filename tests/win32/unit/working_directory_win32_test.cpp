// Files in the current folder on Windows, and the messages of their
// failures, produced for real.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "failure/failure.h"
#include "files/working_directory.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

using test::failureOf;
using test::TempDir;

// Makes the temporary folder the current one for the length of a test.
class FilesWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        std::array<wchar_t, MAX_PATH + 1> current{};
        ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
        saved_ = current.data();
        ASSERT_TRUE(::SetCurrentDirectoryA(folder_.path().c_str()));
    }
    void TearDown() override { ::SetCurrentDirectoryW(saved_.c_str()); }

    static std::string readAll(InputFile& file) {
        std::string bytes;
        std::array<char, 7> buffer{};  // small, so that reads come in pieces
        for (std::size_t n = file.read(buffer.data(), buffer.size()); n > 0;
             n = file.read(buffer.data(), buffer.size())) {
            bytes.append(buffer.data(), n);
        }
        return bytes;
    }

    TempDir folder_;
    std::unique_ptr<WorkingDirectory> directory_ = makeCurrentDirectory();

  private:
    std::wstring saved_;
};

TEST_F(FilesWin32Test, WrittenBytesReachTheFileWhenClosedAndReadBackExactly) {
    const std::string bytes = std::string("line\r\n\r\r\n", 9) + std::string(1, '\0') + "\x1a\xff";
    auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
    file->write(bytes.substr(0, 4));
    file->write(bytes.substr(4));
    EXPECT_EQ(folder_.read("TNC.INI").value_or("missing"), "missing");
    file->close();
    EXPECT_EQ(folder_.read("TNC.INI").value_or("missing"), bytes);
    auto input = directory_->openForReading("TNC.INI");
    EXPECT_EQ(readAll(*input), bytes);
}

TEST_F(FilesWin32Test, AnOlderLongerFileIsReplacedWhole) {
    folder_.write("MORVIK.BAT", std::string(500, 'x'));
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    file->write("new\r\n");
    file->close();
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "new\r\n");
}

TEST_F(FilesWin32Test, AMissingFileIsNotFound) {
    const Failure failure = failureOf([&] { directory_->openForReading("TNC.INI"); });
    EXPECT_EQ(failure.message, "File not found");
    EXPECT_EQ(failure.location, "TNC.INI");
}

// "File not found" is a reader's message; a writer meets an access error.
TEST_F(FilesWin32Test, AMissingFolderIsAnAccessErrorToAWriter) {
    const Failure failure = failureOf(
        [&] { directory_->openForWriting("NOWHERE\\MORVIK.BAT", Durability::LeftToTheSystem); });
    EXPECT_EQ(failure.message, "Path/File access error");
}

TEST_F(FilesWin32Test, AFolderOfTheNameIsRefusedAccess) {
    folder_.makeDirectory("MORVIK.BAT");
    const Failure writing =
        failureOf([&] { directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem); });
    EXPECT_EQ(writing.message, "Path/File access error");
    EXPECT_EQ(writing.location, "MORVIK.BAT");
    folder_.makeDirectory("TNC.INI");
    const Failure reading = failureOf([&] { directory_->openForReading("TNC.INI"); });
    EXPECT_EQ(reading.message, "Path/File access error");
}

TEST_F(FilesWin32Test, AFileHeldWithoutSharingIsPermissionDenied) {
    folder_.write("TNC.INI", "4\r\n");
    folder_.write("MORVIK.BAT", "old\r\n");
    for (const char* name : {"TNC.INI", "MORVIK.BAT"}) {
        // Another program holds the file and shares it with nobody.
        const HANDLE held = ::CreateFileA(folder_.file(name).c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const Failure reading = failureOf([&] { directory_->openForReading(name); });
        const Failure writing =
            failureOf([&] { directory_->openForWriting(name, Durability::LeftToTheSystem); });
        ::CloseHandle(held);
        EXPECT_EQ(reading.message, "Permission denied") << name;
        EXPECT_EQ(writing.message, "Permission denied") << name;
        EXPECT_EQ(writing.location, name);
    }
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "old\r\n");
}

// Until the new file is closed, others read the old one, whole.
TEST_F(FilesWin32Test, TheOldFileStaysUntilTheNewOneIsClosed) {
    folder_.write("MORVIK.BAT", "old\r\n");
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    file->write("new\r\n");
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "old\r\n");
    file->close();
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "new\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
}

TEST_F(FilesWin32Test, AReadOnlyFileIsRefusedAccessAndKept) {
    folder_.write("MORVIK.BAT", "old\r\n");
    ASSERT_TRUE(::SetFileAttributesA(folder_.file("MORVIK.BAT").c_str(), FILE_ATTRIBUTE_READONLY));
    const Failure writing =
        failureOf([&] { directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem); });
    EXPECT_EQ(writing.message, "Path/File access error");
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "old\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
}

// A file given up before it is closed (a failure, a break) leaves nothing:
// neither the new bytes nor the temporary file beside the old one.
TEST_F(FilesWin32Test, AFileNotClosedLeavesTheOldOneAndNothingBesideIt) {
    folder_.write("TNC.INI", "old\r\n");
    {
        auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
        file->write("new\r\n");
        EXPECT_EQ(folder_.names().size(), 2U);
    }
    EXPECT_EQ(folder_.read("TNC.INI").value_or("missing"), "old\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"TNC.INI"});
}

// The identity of the file a name leads to, as the system numbers files.
std::pair<DWORD, DWORD> fileIndexOf(const std::string& path) {
    const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    return {information.nFileIndexHigh, information.nFileIndexLow};
}

// Where the new file cannot take the old one's place (the old file has a
// second link, or another program holds it open without letting it be
// deleted), the old file is written in place: the same file, new bytes.
TEST_F(FilesWin32Test, WhereTheOldFileCannotBeReplacedItIsWrittenInPlace) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a second link" : "held without letting it be deleted");
        folder_.write("TNC.INI", std::string(500, 'x'));
        const std::string path = folder_.file("TNC.INI");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (linked) {
            ASSERT_TRUE(::CreateHardLinkA(folder_.file("LINK.INI").c_str(), path.c_str(), nullptr));
        } else {
            held = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const std::pair<DWORD, DWORD> before = fileIndexOf(path);
        auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
        file->write("new\r\n");
        EXPECT_EQ(folder_.read("TNC.INI").value_or("missing"), std::string(500, 'x'));
        file->close();
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);
        }
        EXPECT_EQ(fileIndexOf(path), before);
        EXPECT_EQ(folder_.read("TNC.INI").value_or("missing"), "new\r\n");
        if (linked) {
            EXPECT_EQ(folder_.read("LINK.INI").value_or("missing"), "new\r\n");
            ASSERT_TRUE(::DeleteFileA(folder_.file("LINK.INI").c_str()));
        }
        EXPECT_EQ(folder_.names(), std::set<std::string>{"TNC.INI"});
    }
}

// What a run ended outright left beside the file is deleted by the next
// writer of that file: a temporary file of its name, older than a minute,
// of a process that is gone. A fresh one, and one of a living process, stay.
TEST_F(FilesWin32Test, AStaleTemporaryFileOfAGoneProcessIsDeleted) {
    const std::string living = std::to_string(::GetCurrentProcessId());
    const struct {
        std::string name;
        bool old;
        bool deleted;
    } cases[] = {
        {"MORVIK.BAT.4000000-3fa09b1c.tmp", true, true},
        {"MORVIK.BAT.4000000-00c0ffee.tmp", false, false},
        {"MORVIK.BAT." + living + "-3fa09b1c.tmp", true, false},
        {"TNC.INI.4000000-3fa09b1c.tmp", true, false},
    };
    std::set<std::string> left{"MORVIK.BAT"};
    for (const auto& c : cases) {
        folder_.write(c.name, "MORVIK.BAT\r\n");
        if (c.old) {
            const HANDLE handle =
                ::CreateFileA(folder_.file(c.name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            FILETIME time{};
            ::GetSystemTimeAsFileTime(&time);
            ULARGE_INTEGER ticks{};
            ticks.LowPart = time.dwLowDateTime;
            ticks.HighPart = time.dwHighDateTime;
            ticks.QuadPart -= 120ULL * 10'000'000ULL;  // two minutes ago
            time.dwLowDateTime = ticks.LowPart;
            time.dwHighDateTime = ticks.HighPart;
            ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &time));
            ::CloseHandle(handle);
        }
        if (!c.deleted) {
            left.insert(c.name);
        }
    }
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    file->write("new\r\n");
    file->close();
    EXPECT_EQ(folder_.names(), left);
}

TEST_F(FilesWin32Test, AnEmptyFileReadsAsItsEnd) {
    folder_.write("TNC.INI", "");
    auto input = directory_->openForReading("TNC.INI");
    EXPECT_EQ(readAll(*input), "");
}

TEST_F(FilesWin32Test, ClosingTwiceStoresOnce) {
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    file->write("once\r\n");
    file->close();
    file->close();
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or("missing"), "once\r\n");
}

}  // namespace
}  // namespace morvik
