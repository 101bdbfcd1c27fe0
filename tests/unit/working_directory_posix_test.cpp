// Files in the current directory on POSIX, with real files in a directory
// of their own: the new file takes the old one's place only when closed,
// and nothing is left beside it on any other end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "files/file_being_written.h"
#include "files/working_directory.h"
#include "run/failure.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace morvik {
namespace {

using test::failureOf;
namespace fs = std::filesystem;

class WorkingDirectoryPosixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(folder_.path());
    }
    void TearDown() override { fs::current_path(saved_); }

    test::TempDir folder_;
    std::unique_ptr<WorkingDirectory> directory_ = makeCurrentDirectory();

  private:
    fs::path saved_;
};

TEST_F(WorkingDirectoryPosixTest, TheNewFileTakesThePlaceOfTheOldOneWhenClosed) {
    folder_.write("TNC.INI", std::string(500, 'x'));
    ::chmod("TNC.INI", 0604);
    auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
    file->write("new\r\n");
    EXPECT_EQ(folder_.read("TNC.INI").value_or(""), std::string(500, 'x'));
    EXPECT_EQ(folder_.names().size(), 2U);  // the old file and the new one beside it
    file->close();
    file->close();  // a second close stores nothing more
    EXPECT_EQ(folder_.read("TNC.INI").value_or(""), "new\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"TNC.INI"});
    struct stat status {};
    ASSERT_EQ(::stat("TNC.INI", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604U);
}

TEST_F(WorkingDirectoryPosixTest, AFileNotClosedLeavesTheOldOneAndNothingBesideIt) {
    folder_.write("MORVIK.BAT", "old\r\n");
    {
        auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
        file->write("new\r\n");
    }
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or(""), "old\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
}

// What a signal handler that ends the run calls: the file being written
// goes, the old one stays.
TEST_F(WorkingDirectoryPosixTest, TheFileBeingWrittenCanBeRemovedFromASignalHandler) {
    folder_.write("MORVIK.BAT", "old\r\n");
    removeFileBeingWritten();  // nothing being written: nothing happens
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    file->write("new\r\n");
    EXPECT_EQ(folder_.names().size(), 2U);
    removeFileBeingWritten();
    EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
    EXPECT_EQ(failureOf([&] { file->close(); }).location, "MORVIK.BAT");
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or(""), "old\r\n");
}

// A write refused by the file-size limit is a full disk; the new file goes.
TEST_F(WorkingDirectoryPosixTest, AFullDiskLeavesTheOldFileAndNothingBesideIt) {
    folder_.write("TNC.INI", "old\r\n");
    auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
    file->write("new\r\n");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const Failure failure = failureOf([&] { file->close(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failure.message, "Disk full");
    EXPECT_EQ(failure.location, "TNC.INI");
    EXPECT_EQ(folder_.read("TNC.INI").value_or(""), "old\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"TNC.INI"});
}

// A path that is missing, runs through a file or loops: the reader finds no
// file, the writer meets an access error.
TEST_F(WorkingDirectoryPosixTest, AMissingOrLoopingPathIsNotFoundOnlyToTheReader) {
    folder_.write("PLAIN", "");
    fs::create_symlink("LOOP", "LOOP");
    for (const char* name : {"MISSING/TNC.INI", "PLAIN/TNC.INI", "LOOP/TNC.INI"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { directory_->openForReading(name); }).message, "File not found");
        const Failure writing =
            failureOf([&] { directory_->openForWriting(name, Durability::Flushed); });
        EXPECT_EQ(writing.message, "Path/File access error");
        EXPECT_EQ(writing.location, name);
    }
    EXPECT_EQ(folder_.names(), (std::set<std::string>{"LOOP", "PLAIN"}));
}

// A file on the disk ends; a device or a FIFO may give bytes for ever.
TEST_F(WorkingDirectoryPosixTest, OnlyAFileOnTheDiskIsKnownToEnd) {
    folder_.write("TNC.INI", "4\r\n");
    fs::create_symlink("/dev/zero", "ZERO.INI");
    ASSERT_EQ(::mkfifo("FIFO.INI", 0600), 0);
    const int writer = ::open("FIFO.INI", O_RDWR | O_CLOEXEC);  // so that the open does not wait
    EXPECT_FALSE(directory_->openForReading("TNC.INI")->mayBeEndless());
    EXPECT_TRUE(directory_->openForReading("ZERO.INI")->mayBeEndless());
    EXPECT_TRUE(directory_->openForReading("FIFO.INI")->mayBeEndless());
    ::close(writer);
}

}  // namespace
}  // namespace morvik
