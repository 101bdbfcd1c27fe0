// What a new TNC.INI or MORVIK.BAT keeps of the file whose place it takes
// (owner, group, mode, ACLs), and where the old file is written in place
// instead: a file with another link, a directory that takes no new file, a
// sticky directory holding another user's file. Produced for real: as root,
// as nobody through setpriv, on a small tmpfs without a free inode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr const char* kAccessAcl = "system.posix_acl_access";

bool asRoot() {
    return ::geteuid() == 0;
}

struct stat statusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// The file's access ACL as the system keeps it; nothing when it has none.
std::optional<std::string> accessAclOf(const std::string& path) {
    std::string bytes(1024, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), kAccessAcl, bytes.data(), bytes.size());
    if (size < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

bool setfacl(const std::string& arguments, const std::string& path) {
    return std::system(("setfacl " + arguments + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// A run that writes `file`: a normal run writes MORVIK.BAT; the setup, over
// a settings file of four lines, writes TNC.INI and then MORVIK.BAT.
struct Writing {
    const char* file;

    [[nodiscard]] bool setup() const { return std::string(file) == "TNC.INI"; }
    [[nodiscard]] std::string settingsBefore() const {
        return setup() ? "2\r\n1200\r\nN\r\n8\r\n" : std::string(kValidSettingsFile);
    }
    [[nodiscard]] Settings settings() const {
        return setup() ? Settings{"1", "9600", "N", "8", "1"}
                       : Settings{"2", "1200", "N", "8", "1"};
    }
    [[nodiscard]] std::string input() const { return setup() ? "y\n9600\n1\nn\n\n" : ""; }

    // Both files, as they are before the run.
    void prepare(const Directory& directory) const {
        directory.write("TNC.INI", settingsBefore());
        directory.write("MORVIK.BAT", "old\r\n");
    }

    // Runs `command`; the run ends well, with the new bytes in both files.
    void runAndCheck(const Directory& directory, const Command& command) const {
        const PipedRun run = runPiped(command, PipedInput::bytes(input()));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out << run.err;
        EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(settings(), stampShownIn(run.out)));
        EXPECT_EQ(directory.read("TNC.INI"),
                  setup() ? settingsFile(settings()) : std::string(kValidSettingsFile));
    }
};

constexpr Writing kWritings[] = {{"MORVIK.BAT"}, {"TNC.INI"}};

// The real clock throughout: libfaketime's shared memory, made by setpriv
// as root, would be closed to the user.
Command morvikOnTheRealClockIn(const Directory& directory) {
    return Command{{MORVIK_BINARY}, realClockEnvironment(), directory.path()};
}

Command morvikAsNobodyIn(const Directory& directory) {
    Command command = morvikOnTheRealClockIn(directory);
    command.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    MORVIK_BINARY};
    return command;
}

// Root takes over a file of another user's: the new file has the old one's
// owner, group and mode, and has taken its place.
TEST(FileTakeover, TheOldFilesOwnerAndGroupAreKeptAsRoot) {
    if (!asRoot()) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    for (const Writing& writing : kWritings) {
        SCOPED_TRACE(writing.file);
        TempDir directory;
        writing.prepare(directory);
        const std::string path = directory.file(writing.file);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const struct stat before = statusOf(path);
        writing.runAndCheck(directory, morvikOnTheRealClockIn(directory));
        const struct stat after = statusOf(path);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, kNobody);
        EXPECT_EQ(after.st_gid, kNoGroup);
        EXPECT_EQ(after.st_mode & 07777, 0640U);
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

// An ACL of the old file is the new file's; an ACL that the directory would
// give a new file by default is not, where the old file had none. A mode
// of 0600 with an entry for nobody shows the mask as its group bits: 0660.
TEST(FileTakeover, TheOldFilesAclIsKeptAndNoneIsAdded) {
    const struct {
        const char* name;
        const char* fileAcl;       // setfacl's arguments for the file; none: no ACL
        const char* directoryAcl;  // the same for the directory
        mode_t mode;
    } cases[] = {
        {"a file with an entry for nobody", "-m u:nobody:rw", nullptr, 0600},
        {"a file without, in a directory with a default ACL", nullptr, "-d -m u:nobody:rwx", 0640},
        {"a file with, in a directory with a default ACL", "-m g:nogroup:r", "-d -m u:nobody:rwx",
         0600},
    };
    for (const Writing& writing : kWritings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writing.file) + ", " + c.name);
            TempDir directory;
            writing.prepare(directory);
            const std::string path = directory.file(writing.file);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            if (!setfacl("-m u:nobody:r", directory.file("TNC.INI")) ||
                !setfacl("-b", directory.file("TNC.INI"))) {
                GTEST_SKIP() << "no ACLs here (setfacl from the acl package, a file system "
                                "that keeps them)";
            }
            if (c.fileAcl != nullptr) {
                ASSERT_TRUE(setfacl(c.fileAcl, path));
            }
            if (c.directoryAcl != nullptr) {
                ASSERT_TRUE(setfacl(c.directoryAcl, directory.path()));
            }
            const std::optional<std::string> aclBefore = accessAclOf(path);
            EXPECT_EQ(aclBefore.has_value(), c.fileAcl != nullptr);
            const struct stat before = statusOf(path);
            writing.runAndCheck(directory, morvikOnTheRealClockIn(directory));
            const struct stat after = statusOf(path);
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(accessAclOf(path), aclBefore);
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
        }
    }
}

// A tmpfs mounted on a directory for the length of a test.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(std::string path) : path_(std::move(path)) {
        fs::create_directory(path_);
        mounted_ =
            ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,nr_inodes=64,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }

    // Creates empty files until no inode is left.
    [[nodiscard]] bool fill() const {
        for (int i = 0; i < 1000; ++i) {
            const std::string name = path_ + "/fill-" + std::to_string(i);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                return errno == ENOSPC;
            }
            ::close(fd);
        }
        return false;
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

// Where a new file cannot take the old one's place, or could not be all
// that the old one was, the old file is written in place: after the run the
// file is the same inode with the new bytes, and nothing is left beside it.
TEST(FileTakeover, WhereANewFileCannotTakeTheOldOnesPlaceTheOldFileIsWrittenInPlace) {
    enum class Place { SecondLink, UnwritableDirectory, StickyDirectory, NoFreeInode };
    const struct {
        const char* name;
        Place place;
    } places[] = {
        {"a file with a second link", Place::SecondLink},
        {"a directory the user may not write", Place::UnwritableDirectory},
        {"another user's file in a sticky directory", Place::StickyDirectory},
        {"a file system without a free inode", Place::NoFreeInode},
    };
    const bool haveSetpriv = fs::exists("/usr/bin/setpriv");
    for (const Writing& writing : kWritings) {
        for (const auto& p : places) {
            SCOPED_TRACE(std::string(writing.file) + ", " + p.name);
            if ((p.place == Place::StickyDirectory || p.place == Place::NoFreeInode) && !asRoot()) {
                std::cout << "[ SKIPPED  ] " << p.name << ": needs root\n";
                continue;
            }
            if (asRoot() && !haveSetpriv && p.place != Place::SecondLink &&
                p.place != Place::NoFreeInode) {
                std::cout << "[ SKIPPED  ] " << p.name << ": needs setpriv (util-linux)\n";
                continue;
            }
            TempDir temp;
            const SmallFileSystem small(temp.file("small"));
            if (p.place == Place::NoFreeInode && !small.mounted()) {
                std::cout << "[ SKIPPED  ] " << p.name << ": tmpfs cannot be mounted here\n";
                continue;
            }
            const Directory directory(p.place == Place::NoFreeInode ? temp.file("small")
                                                                    : temp.path());
            writing.prepare(directory);
            const std::string path = directory.file(writing.file);
            Command command = morvikOnTheRealClockIn(directory);
            switch (p.place) {
                case Place::SecondLink:
                    ASSERT_EQ(::link(path.c_str(), directory.file("LINK").c_str()), 0);
                    break;
                case Place::UnwritableDirectory:
                case Place::StickyDirectory:
                    for (const char* name : {"TNC.INI", "MORVIK.BAT"}) {
                        ASSERT_EQ(::chmod(directory.file(name).c_str(), 0666), 0);
                    }
                    // Root is not stopped by a directory it may not write:
                    // it runs the program as nobody.
                    ASSERT_EQ(::chmod(directory.path().c_str(),
                                      p.place == Place::StickyDirectory ? 01777 : 0555),
                              0);
                    if (asRoot()) {
                        command = morvikAsNobodyIn(directory);
                    }
                    break;
                case Place::NoFreeInode:
                    ASSERT_TRUE(small.fill());
                    break;
            }
            const std::set<std::string> namesBefore = directory.names();
            const struct stat before = statusOf(path);
            writing.runAndCheck(directory, command);
            ::chmod(directory.path().c_str(), 0700);
            const struct stat after = statusOf(path);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(directory.names(), namesBefore);
            if (p.place == Place::SecondLink) {
                EXPECT_EQ(directory.read("LINK"), directory.read(writing.file));
            }
        }
    }
}

}  // namespace
}  // namespace morvik::test
