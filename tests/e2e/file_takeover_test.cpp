// What a new TNC.INI or MORVIK.BAT keeps of the file whose place it takes
// (owner, group, mode, ACLs), and where the old file is written in place
// instead: a file with another link, a directory that takes no new file, a
// sticky directory holding another user's file. Produced for real: as root,
// as nobody through setpriv, on a small tmpfs without a free inode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

int flagsOf(const std::string& path) {
    int flags = -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            flags = -1;
        }
        ::close(fd);
    }
    return flags;
}

bool addFlags(const std::string& path, int added) {
    const int flags = flagsOf(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (flags < 0 || fd < 0) {
        return false;
    }
    const int wanted = flags | added;
    const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
    ::close(fd);
    return set;
}

std::optional<std::string> attributeOf(const std::string& path, const char* name) {
    std::string bytes(256, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
    if (size < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

// The old file's user.* attributes and its no-dump and no-atime flags
// (chattr +dA) are the new file's; attributes of other namespaces are not
// taken over by name (the system gives a new file its own security label).
TEST(FileTakeover, TheOldFilesUserAttributesAndFlagsAreKept) {
    for (const Writing& writing : kWritings) {
        SCOPED_TRACE(writing.file);
        TempDir directory;
        writing.prepare(directory);
        const std::string path = directory.file(writing.file);
        const std::string note = std::string("set by hand\0\x01", 14);
        if (::lsetxattr(path.c_str(), "user.note", note.data(), note.size(), 0) != 0 ||
            ::lsetxattr(path.c_str(), "user.empty", "", 0, 0) != 0) {
            GTEST_SKIP() << "no user attributes on this file system";
        }
        if (!addFlags(path, FS_NODUMP_FL | FS_NOATIME_FL)) {
            GTEST_SKIP() << "no inode flags on this file system";
        }
        const struct stat before = statusOf(path);
        writing.runAndCheck(directory, morvikOnTheRealClockIn(directory));
        EXPECT_NE(statusOf(path).st_ino, before.st_ino);
        EXPECT_EQ(attributeOf(path, "user.note"), note);
        EXPECT_EQ(attributeOf(path, "user.empty"), "");
        const int flags = flagsOf(path);
        EXPECT_EQ(flags & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL) << flags;
        EXPECT_EQ(flags & (FS_IMMUTABLE_FL | FS_APPEND_FL), 0) << flags;
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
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

// Where the old file is written in place: a new file may not take its
// place, or could not be all that it was.
enum class Place { SecondLink, UnwritableDirectory, StickyDirectory, NoFreeInode, RefusedRename };

struct PlaceCase {
    const char* name;
    Place place;
};

// A directory where the run writes `writing`'s file in place, made for the
// length of a test: what the place needs is done to it once both files are
// there.
class InPlaceSetting {
  public:
    InPlaceSetting(Place place, const Writing& writing)
        : place_(place),
          directory_(place == Place::NoFreeInode ? temp_.file("small") : temp_.path()),
          command_(morvikOnTheRealClockIn(directory_)),
          writing_(writing) {
        if (place == Place::NoFreeInode) {
            small_.emplace(directory_.path());
        }
    }
    ~InPlaceSetting() { ::chmod(directory_.path().c_str(), 0700); }
    InPlaceSetting(const InPlaceSetting&) = delete;
    InPlaceSetting& operator=(const InPlaceSetting&) = delete;

    // What this machine lacks for the place; empty when it can be made.
    [[nodiscard]] std::string missing() const {
        const bool needsRoot = place_ == Place::StickyDirectory || place_ == Place::NoFreeInode;
        if (needsRoot && !asRoot()) {
            return "needs root";
        }
        const bool asNobody =
            place_ == Place::UnwritableDirectory || place_ == Place::StickyDirectory;
        if (asRoot() && asNobody && !fs::exists("/usr/bin/setpriv")) {
            return "needs setpriv (util-linux)";
        }
        if (place_ == Place::NoFreeInode && !small_->mounted()) {
            return "tmpfs cannot be mounted here";
        }
        return {};
    }

    [[nodiscard]] const Directory& directory() const { return directory_; }
    [[nodiscard]] const Command& command() const { return command_; }

    // Makes the place of the files already written there.
    void make() {
        const std::string path = directory_.file(writing_.file);
        switch (place_) {
            case Place::SecondLink:
                ASSERT_EQ(::link(path.c_str(), directory_.file("LINK").c_str()), 0);
                break;
            case Place::UnwritableDirectory:
            case Place::StickyDirectory:
                for (const char* name : {"TNC.INI", "MORVIK.BAT"}) {
                    ASSERT_EQ(::chmod(directory_.file(name).c_str(), 0666), 0);
                }
                // Root is not stopped by a directory it may not write: it
                // runs the program as nobody.
                ASSERT_EQ(::chmod(directory_.path().c_str(),
                                  place_ == Place::StickyDirectory ? 01777 : 0555),
                          0);
                if (asRoot()) {
                    command_ = morvikAsNobodyIn(directory_);
                }
                break;
            case Place::NoFreeInode:
                ASSERT_TRUE(small_->fill());
                break;
            case Place::RefusedRename:
                command_.env =
                    withVariable(command_.env, std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
                command_.env = withVariable(
                    command_.env, "MORVIK_TEST_RENAME_ONTO=" + std::string(writing_.file));
                command_.env = withVariable(command_.env, "MORVIK_TEST_RENAME_ERROR=1");
                break;
        }
    }

  private:
    Place place_;
    TempDir temp_;
    std::optional<SmallFileSystem> small_;
    Directory directory_;
    Command command_;
    const Writing& writing_;
};

// Where a new file cannot take the old one's place, or could not be all
// that the old one was, the old file is written in place: after the run the
// file is the same inode with the new bytes, and nothing is left beside it.
TEST(FileTakeover, WhereANewFileCannotTakeTheOldOnesPlaceTheOldFileIsWrittenInPlace) {
    const PlaceCase places[] = {
        {"a file with a second link", Place::SecondLink},
        {"a directory the user may not write", Place::UnwritableDirectory},
        {"another user's file in a sticky directory", Place::StickyDirectory},
        {"a file system without a free inode", Place::NoFreeInode},
        {"a rename that is refused", Place::RefusedRename},
    };
    for (const Writing& writing : kWritings) {
        for (const auto& p : places) {
            SCOPED_TRACE(std::string(writing.file) + ", " + p.name);
            InPlaceSetting setting(p.place, writing);
            if (const std::string missing = setting.missing(); !missing.empty()) {
                std::cout << "[ SKIPPED  ] " << p.name << ": " << missing << "\n";
                continue;
            }
            const Directory& directory = setting.directory();
            writing.prepare(directory);
            ASSERT_NO_FATAL_FAILURE(setting.make());
            const std::string path = directory.file(writing.file);
            const std::set<std::string> namesBefore = directory.names();
            const struct stat before = statusOf(path);
            writing.runAndCheck(directory, setting.command());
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

// An in-place write that fails, or that a signal meets, leaves the old file
// or the new one, whole: a failure after some bytes writes the old bytes
// back, and a signal waits until the file is whole. Only when the old bytes
// cannot be written back either does the report say that the file may be
// damaged. The old files are longer than the new ones, so that each is cut.
TEST(FileTakeover, AnInPlaceWriteThatFailsLeavesTheOldFileOrTheNewOneWhole) {
    const PlaceCase places[] = {
        {"a file with a second link", Place::SecondLink},
        {"another user's file in a sticky directory", Place::StickyDirectory},
        {"a file system without a free inode", Place::NoFreeInode},
        {"a rename that is refused", Place::RefusedRename},
    };
    enum class Outcome { OldFile, NewFile, MayBeDamaged };
    struct Fault {
        const char* name;
        std::optional<long> fileSizeLimit;
        std::vector<std::string> hooks;  // the fault hooks' variables
        const char* step;                // the in-place step signalled after; none: no signal
        Outcome outcome;
        const char* message;
    };
    const Fault faults[] = {
        {"a file-size limit of 0", 0, {}, nullptr, Outcome::OldFile, "Disk full"},
        {"a file-size limit inside the new bytes", 40, {}, nullptr, Outcome::OldFile, "Disk full"},
        {"no room after half the bytes",
         std::nullopt,
         {"MORVIK_TEST_WRITE_ERROR=28"},
         nullptr,
         Outcome::OldFile,
         "Disk full"},
        {"an input/output error after half the bytes, and on",
         std::nullopt,
         {"MORVIK_TEST_WRITE_ERROR=5", "MORVIK_TEST_WRITE_ERRORS=1000"},
         nullptr,
         Outcome::MayBeDamaged,
         "Path/File access error"},
        {"SIGTERM after the room is asked for",
         std::nullopt,
         {},
         "fallocate",
         Outcome::NewFile,
         ""},
        {"SIGTERM after the first write", std::nullopt, {}, "pwrite", Outcome::NewFile, ""},
        {"SIGTERM after the cut", std::nullopt, {}, "ftruncate", Outcome::NewFile, ""},
        {"SIGTERM after the flush", std::nullopt, {}, "fsync", Outcome::NewFile, ""},
    };
    for (const Writing& writing : kWritings) {
        const std::string oldBytes =
            writing.setup() ? "2\r\n1200\r\nN\r\n" + std::string(400, '8') + "\r\n" : [] {
                std::string bytes;
                for (int i = 0; i < 40; ++i) {
                    bytes += "old\r\n";
                }
                return bytes;
            }();
        for (const auto& p : places) {
            for (const Fault& fault : faults) {
                // MORVIK.BAT is left to the system to store: it is not flushed.
                if (!writing.setup() && fault.step != nullptr &&
                    std::string(fault.step) == "fsync") {
                    continue;
                }
                SCOPED_TRACE(std::string(writing.file) + ", " + p.name + ", " + fault.name);
                InPlaceSetting setting(p.place, writing);
                if (const std::string missing = setting.missing(); !missing.empty()) {
                    std::cout << "[ SKIPPED  ] " << p.name << ": " << missing << "\n";
                    break;
                }
                const Directory& directory = setting.directory();
                writing.prepare(directory);
                directory.write(writing.file, oldBytes);
                ASSERT_NO_FATAL_FAILURE(setting.make());
                Command command = setting.command();
                command.fileSizeLimit = fault.fileSizeLimit;
                std::vector<std::string> hooks = fault.hooks;
                if (fault.step != nullptr) {
                    hooks.push_back("MORVIK_TEST_STEP=" + std::string(fault.step));
                    hooks.push_back("MORVIK_TEST_STEP_SIGNAL=" + std::to_string(SIGTERM));
                }
                if (!hooks.empty()) {
                    hooks.push_back(std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
                    hooks.push_back("MORVIK_TEST_FAULT_FILE=" + std::string(writing.file));
                }
                for (const std::string& hook : hooks) {
                    command.env = withVariable(command.env, hook);
                }
                const std::set<std::string> namesBefore = directory.names();
                const PipedRun run = runPiped(command, PipedInput::bytes(writing.input()));
                const std::optional<std::string> after = directory.read(writing.file);
                switch (fault.outcome) {
                    case Outcome::OldFile:
                    case Outcome::MayBeDamaged: {
                        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
                        const std::string report =
                            fault.outcome == Outcome::OldFile
                                ? failureReport(fault.message, writing.file)
                                : failureReport(fault.message, writing.file,
                                                "the file may be damaged, delete it and run again");
                        EXPECT_TRUE(run.out.ends_with(report)) << testing::PrintToString(run.out);
                        if (fault.outcome == Outcome::OldFile) {
                            EXPECT_EQ(after, oldBytes);
                        }
                        break;
                    }
                    case Outcome::NewFile: {
                        EXPECT_TRUE(run.exit.killedBy(SIGTERM)) << describe(run.exit) << run.out;
                        const std::string stamp = stampIn(after.value_or(""));
                        EXPECT_EQ(after, writing.setup() ? settingsFile(writing.settings())
                                                         : commandFile(writing.settings(), stamp));
                        break;
                    }
                }
                ::chmod(directory.path().c_str(), 0700);
                EXPECT_EQ(directory.names(), namesBefore);
            }
        }
    }
}

// A small ext4 file system in an image on a loop device, mounted on a
// directory for the length of a test: the inode flags of directories
// (append-only, immutable) are kept there, whatever holds the test's own
// temporary directory. Root only.
class Ext4Image {
  public:
    explicit Ext4Image(const TempDir& temp)
        : image_(temp.file("ext4.img")), mountPoint_(temp.file("ext4")) {
        const bool tools = fs::exists("/usr/sbin/mkfs.ext4") || fs::exists("/sbin/mkfs.ext4");
        if (!asRoot() || !tools || !fs::exists("/dev/loop-control")) {
            return;
        }
        fs::create_directory(mountPoint_);
        const std::string made = "truncate -s 4M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" +
                                 mountPoint_ + "' 2>/dev/null";
        mounted_ = std::system(made.c_str()) == 0;
    }
    ~Ext4Image() {
        if (mounted_) {
            ::umount2(mountPoint_.c_str(), 0);  // the loop device goes with it
        }
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] const std::string& path() const { return mountPoint_; }

  private:
    std::string image_;
    std::string mountPoint_;
    bool mounted_ = false;
};

// Sets or clears the append-only and immutable flags of a file or a
// directory; false where they cannot be.
bool setUnwritableFlags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    int now = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    now = (now & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    ::close(fd);
    return set;
}

// An append-only directory keeps every name: a temporary file there could
// never be removed (before, each run left a copy of the file beside it). No temporary file is made:
// the old file is written in place, and a new name is created with its bytes. An immutable
// directory takes no new name at all: refused at the open, as a directory that may not be written.
// Nothing but the files themselves is ever left there.
TEST(FileTakeover, ADirectoryThatLetsNoNameGoGetsNoTemporaryFile) {
    TempDir temp;
    const Ext4Image ext4(temp);
    if (!ext4.mounted()) {
        GTEST_SKIP() << "needs root, mkfs.ext4 (e2fsprogs) and loop devices";
    }
    struct Case {
        const char* name;
        int flags;
        Writing writing;
        bool oldFile;
        std::optional<long> fileSizeLimit;
    };
    const Case cases[] = {
        {"append-only, an old MORVIK.BAT", FS_APPEND_FL, {"MORVIK.BAT"}, true, std::nullopt},
        {"append-only, an old TNC.INI", FS_APPEND_FL, {"TNC.INI"}, true, std::nullopt},
        {"append-only, no MORVIK.BAT", FS_APPEND_FL, {"MORVIK.BAT"}, false, std::nullopt},
        {"append-only, no MORVIK.BAT and no room", FS_APPEND_FL, {"MORVIK.BAT"}, false, 0},
        {"immutable, an old MORVIK.BAT", FS_IMMUTABLE_FL, {"MORVIK.BAT"}, true, std::nullopt},
        {"immutable, no MORVIK.BAT", FS_IMMUTABLE_FL, {"MORVIK.BAT"}, false, std::nullopt},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory directory(ext4.path() + "/" + std::to_string(round++));
        fs::create_directory(directory.path());
        c.writing.prepare(directory);
        if (!c.oldFile) {
            fs::remove(directory.file(c.writing.file));
        }
        const std::set<std::string> namesBefore = directory.names();
        const struct stat before = statusOf(directory.file(c.writing.file));
        ASSERT_TRUE(setUnwritableFlags(directory.path(), c.flags));
        Command command = morvikOnTheRealClockIn(directory);
        command.fileSizeLimit = c.fileSizeLimit;
        const bool refused = c.flags == FS_IMMUTABLE_FL && !c.oldFile;
        if (refused || c.fileSizeLimit) {
            const PipedRun run = runPiped(command, PipedInput::bytes(c.writing.input()));
            EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
            EXPECT_EQ(run.out, std::string(kBanner) +
                                   (refused ? failureReport("Path/File access error", "MORVIK.BAT")
                                            : sendingCommand(stampShownIn(run.out)) +
                                                  failureReport("Disk full", "MORVIK.BAT")));
            // A new name that took no byte stays, empty: it cannot go again.
            EXPECT_EQ(directory.read("MORVIK.BAT"),
                      refused ? std::nullopt : std::optional<std::string>(""));
        } else {
            c.writing.runAndCheck(directory, command);
        }
        std::set<std::string> names = directory.names();
        if (!refused) {
            names.erase(c.writing.file);
        }
        std::set<std::string> expected = namesBefore;
        expected.erase(c.writing.file);
        EXPECT_EQ(names, expected);
        if (c.oldFile) {
            EXPECT_EQ(statusOf(directory.file(c.writing.file)).st_ino, before.st_ino);
        }
        EXPECT_TRUE(setUnwritableFlags(directory.path(), 0));
    }
    // The file itself append-only or immutable: refused at the open, as a
    // file that may not be written, without a look at the directory.
    for (const int flags : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        SCOPED_TRACE(flags == FS_APPEND_FL ? "an append-only file" : "an immutable file");
        const Directory directory(ext4.path() + "/" + std::to_string(round++));
        fs::create_directory(directory.path());
        const Writing writing{"MORVIK.BAT"};
        writing.prepare(directory);
        ASSERT_TRUE(setUnwritableFlags(directory.file("MORVIK.BAT"), flags));
        const PipedRun run = runPiped(morvikOnTheRealClockIn(directory), PipedInput::devNull());
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.out,
                  std::string(kBanner) + failureReport("Path/File access error", "MORVIK.BAT"));
        EXPECT_TRUE(setUnwritableFlags(directory.file("MORVIK.BAT"), 0));
        EXPECT_EQ(directory.read("MORVIK.BAT"), "old\r\n");
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

}  // namespace
}  // namespace morvik::test
