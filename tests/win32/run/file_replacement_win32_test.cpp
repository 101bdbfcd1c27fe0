// The command file replaced the Windows way: the new file takes the old
// one's security and attributes, and runs side by side, with a reader
// polling the file, neither fail nor let the reader see a part of a file.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

// The file's DACL as text (SDDL), with whether it is protected from the
// folder's inheritance.
std::string daclOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::string name = path;
    if (::GetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return "unreadable";
    }
    LPSTR text = nullptr;
    std::string shown = "unconvertible";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
        shown = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return shown;
}

// The file system's number of the file: another after a replacement.
ULONGLONG fileIndexOf(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known =
        file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &information) != 0;
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
    }
    return known ? (ULONGLONG{information.nFileIndexHigh} << 32U) | information.nFileIndexLow : 0;
}

TEST(FileReplacementWin32Test, TheNewFileTakesTheOldOnesSecurityAndAttributes) {
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"2", "1200", "E", "7", "1"}));
    folder.write("MORVIK.BAT", "old\r\n");
    const std::string path = folder.file("MORVIK.BAT");
    // A DACL of its own, not inherited from the folder: everyone may do
    // everything, the guests may read.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;FA;;;WD)(A;;FR;;;BG)", SDDL_REVISION_1, &wanted, nullptr));
    const BOOL set = ::SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, wanted);
    ::LocalFree(wanted);
    ASSERT_TRUE(set);
    // Wine keeps no DACL of a file's own: it sets the file's mode from it
    // and shows a DACL made from the mode (everyone may read and run it,
    // here), which a new file of the default mode would not have.
    const std::string dacl = daclOf(path);
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const ULONGLONG oldIndex = fileIndexOf(path);

    const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(""));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out;
    EXPECT_EQ(folder.read("MORVIK.BAT").value_or("missing"),
              commandFile({"2", "1200", "E", "7", "1"}, stampShownIn(run.out)));
    // A new file, not the old one written over, with the old one's DACL
    // and attributes.
    EXPECT_NE(fileIndexOf(path), oldIndex);
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
    EXPECT_EQ(daclOf(path), dacl);
}

// Six runs at once in one folder, 25 times, while a reader reads the
// command file as fast as it can, as programs commonly open a file (read
// and write shared, delete not): no run fails, and every read gives a
// whole command file.
TEST(FileReplacementWin32Test, RunsSideBySideWithAReaderNeitherFailNorShowAPartFile) {
    constexpr int kRuns = 6;
    constexpr int kRounds = 25;
    TempDir folder;
    folder.write("TNC.INI", settingsFile({"3", "9600", "N", "8", "1"}));
    folder.write("MORVIK.BAT", commandFile({"3", "9600", "N", "8", "1"}, "990101000000"));
    const std::string path = folder.file("MORVIK.BAT");
    const std::string start = ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM3: 9600,N,8,1 > NUL\r\n";
    const std::size_t size = commandFile({"3", "9600", "N", "8", "1"}, "990101000000").size();

    std::atomic<bool> running{true};
    std::atomic<int> reads{0};
    std::vector<std::string> partial;
    std::thread reader([&] {
        std::string bytes(4096, '\0');
        while (running) {
            const HANDLE file =
                ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                continue;  // between a move's two steps, or held by a run
            }
            DWORD count = 0;
            const BOOL read =
                ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
            ::CloseHandle(file);
            const std::string got = bytes.substr(0, read ? count : 0);
            ++reads;
            if (got.size() != size || !got.starts_with(start) || !got.ends_with(" > COM3:\r\n")) {
                partial.push_back(got);
            }
        }
    });
    int failed = 0;
    std::string failures;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<PipedRun> runs(kRuns);
        std::vector<std::thread> started;
        for (PipedRun& run : runs) {
            started.emplace_back(
                [&folder, &run] { run = runPiped(morvikIn(folder), PipedInput::bytes("")); });
        }
        for (std::thread& run : started) {
            run.join();
        }
        for (const PipedRun& run : runs) {
            if (!run.exit.exitedWith(0) || !run.err.empty() ||
                run.out.find("Sending Command:  DAY ") == std::string::npos) {
                ++failed;
                failures += describe(run.exit) + ": " + run.out + run.err + "\n";
            }
        }
    }
    running = false;
    reader.join();
    EXPECT_EQ(failed, 0) << failures;
    EXPECT_GT(reads.load(), kRuns * kRounds);
    EXPECT_TRUE(partial.empty()) << partial.size() << " of " << reads.load()
                                 << " reads gave a part of a file, the first: \""
                                 << (partial.empty() ? "" : partial.front()) << "\"";
    const std::string last = folder.read("MORVIK.BAT").value_or("missing");
    EXPECT_EQ(last.size(), size);
    // No temporary file is left behind.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
}

}  // namespace
}  // namespace morvik::test
