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

#include "failure/failure.h"
#include "files/working_directory.h"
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

volatile std::sig_atomic_t signalsNoted = 0;
extern "C" void noteSignal(int /*signalNumber*/) {
    signalsNoted = signalsNoted + 1;
}

// A signal that comes while a file is written removes the file being
// written, then goes on to the handler that was there before; the old file
// stays. Once the file has ended, that handler is there again by itself.
TEST_F(WorkingDirectoryPosixTest, ASignalRemovesTheFileBeingWrittenAndGoesOnToTheEarlierHandler) {
    folder_.write("MORVIK.BAT", "old\r\n");
    struct sigaction noting {};
    noting.sa_handler = noteSignal;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &noting, &saved), 0);
    signalsNoted = 0;
    for (const bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "a signal while written" : "no signal");
        auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
        file->write("new\r\n");
        EXPECT_EQ(folder_.names().size(), 2U);
        if (signalled) {
            ::raise(SIGUSR1);
            EXPECT_EQ(signalsNoted, 1);
            EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
            EXPECT_EQ(failureOf([&] { file->close(); }).location, "MORVIK.BAT");
            EXPECT_EQ(folder_.read("MORVIK.BAT").value_or(""), "old\r\n");
        } else {
            file->close();
            EXPECT_EQ(folder_.read("MORVIK.BAT").value_or(""), "new\r\n");
            folder_.write("MORVIK.BAT", "old\r\n");
        }
        file.reset();
        struct sigaction now {};
        ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, &noteSignal);
    }
    ::raise(SIGUSR1);
    EXPECT_EQ(signalsNoted, 2);
    ::sigaction(SIGUSR1, &saved, nullptr);
}

struct sigaction actionFound {};
extern "C" void passOnToTheActionFound(int signalNumber, siginfo_t* info, void* context) {
    if ((actionFound.sa_flags & SA_SIGINFO) != 0) {
        actionFound.sa_sigaction(signalNumber, info, context);
    } else {
        actionFound.sa_handler(signalNumber);
    }
}

// A handler put over the writer's while a file is written (by a library the
// program uses) is left in place when the file ends;
// what it passes on goes through the writer's handler to the action that
// was there first. Given back the writer's handler, as the console does when
// its line is read, and a file written again, the writer's handler still
// passes a signal on to that first action.
TEST_F(WorkingDirectoryPosixTest, AHandlerPutOverTheWritersStaysAndPassesTheSignalOn) {
    struct sigaction noting {};
    noting.sa_handler = noteSignal;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR2, &noting, &saved), 0);
    signalsNoted = 0;
    auto file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &actionFound), 0);
    ASSERT_NE(actionFound.sa_handler, &noteSignal);
    struct sigaction passing {};
    passing.sa_sigaction = passOnToTheActionFound;
    passing.sa_flags = SA_SIGINFO;
    ASSERT_EQ(::sigaction(SIGUSR2, &passing, nullptr), 0);
    file->write("new\r\n");
    file->close();
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_EQ(now.sa_sigaction, &passOnToTheActionFound);
    ASSERT_EQ(::sigaction(SIGUSR2, &actionFound, nullptr), 0);  // given back

    file = directory_->openForWriting("MORVIK.BAT", Durability::LeftToTheSystem);
    EXPECT_EQ(folder_.names().size(), 2U);
    ::raise(SIGUSR2);
    EXPECT_EQ(signalsNoted, 1);
    EXPECT_EQ(folder_.names(), std::set<std::string>{"MORVIK.BAT"});
    ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &noteSignal);
    EXPECT_EQ(folder_.read("MORVIK.BAT").value_or(""), "new\r\n");
    file.reset();
    ::sigaction(SIGUSR2, &saved, nullptr);
}

// A file with another link keeps it: the file is written in place, and
// both names show the new bytes.
TEST_F(WorkingDirectoryPosixTest, AFileWithAnotherLinkIsWrittenInPlace) {
    folder_.write("TNC.INI", std::string(500, 'x'));
    ASSERT_EQ(::link("TNC.INI", "LINK.INI"), 0);
    struct stat before {};
    ASSERT_EQ(::stat("TNC.INI", &before), 0);
    auto file = directory_->openForWriting("TNC.INI", Durability::Flushed);
    file->write("new\r\n");
    EXPECT_EQ(folder_.read("TNC.INI").value_or(""), std::string(500, 'x'));
    EXPECT_EQ(folder_.names(), (std::set<std::string>{"LINK.INI", "TNC.INI"}));
    file->close();
    struct stat after {};
    ASSERT_EQ(::stat("TNC.INI", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2U);
    EXPECT_EQ(folder_.read("TNC.INI").value_or(""), "new\r\n");
    EXPECT_EQ(folder_.read("LINK.INI").value_or(""), "new\r\n");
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
