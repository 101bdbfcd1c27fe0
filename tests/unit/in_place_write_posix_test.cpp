// Writing a file in place, on real files: the new bytes over the old ones,
// then the cut; a failure part-way (a file-size limit) puts the old bytes
// back, unless they could not be read first.
#include "files/in_place_write_posix.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace morvik {
namespace {

// A file-size limit for the length of a test; a write past it fails (EFBIG)
// instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int);
};

struct Case {
    const char* name;
    std::string oldBytes;
    std::string newBytes;
    std::optional<rlim_t> limit;  // the file-size limit while writing
    bool readable;                // opened for reading too
    bool fails;
    bool mayBeDamaged;
    bool newBytesInTheFile;  // else the old ones
};

TEST(InPlaceWriteTest, TheFileHoldsTheNewBytesOrTheOldOnes) {
    const std::string longOld(100 * 1024, 'o');  // beyond what is read whole
    const Case cases[] = {
        {"over a longer file", std::string(500, 'o'), std::string(300, 'n'), std::nullopt, true,
         false, false, true},
        {"over a shorter file", std::string(300, 'o'), std::string(500, 'n'), std::nullopt, true,
         false, false, true},
        {"over an empty file", "", "new\r\n", std::nullopt, true, false, false, true},
        {"open for writing only", std::string(500, 'o'), "new\r\n", std::nullopt, false, false,
         false, true},
        {"no byte allowed", std::string(300, 'o'), std::string(500, 'n'), 0, true, true, false,
         false},
        {"a limit inside the new bytes, over a shorter file", std::string(300, 'o'),
         std::string(500, 'n'), 400, true, true, false, false},
        {"a limit inside the old bytes", std::string(300, 'o'), std::string(500, 'n'), 100, true,
         true, false, false},
        {"a limit inside the bytes of a long old file", longOld, std::string(90 * 1024, 'n'),
         64 * 1024, true, true, false, false},
        {"a limit, and the old bytes not read", std::string(300, 'o'), std::string(500, 'n'), 100,
         false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        folder.write("FILE", c.oldBytes);
        const int fd =
            ::open(folder.file("FILE").c_str(), (c.readable ? O_RDWR : O_WRONLY) | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::optional<InPlaceFailure> failure;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit) {
                limit.emplace(*c.limit);
            }
            failure = writeInPlace(fd, c.newBytes, true);
        }
        ::close(fd);
        ASSERT_EQ(failure.has_value(), c.fails);
        if (failure) {
            EXPECT_EQ(failure->error, EFBIG);
            EXPECT_EQ(failure->mayBeDamaged, c.mayBeDamaged);
        }
        if (!c.mayBeDamaged) {
            EXPECT_EQ(folder.read("FILE"), c.newBytesInTheFile ? c.newBytes : c.oldBytes);
        }
    }
}

}  // namespace
}  // namespace morvik
